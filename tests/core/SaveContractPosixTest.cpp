// The save's rows that only POSIX systems have: who may read the temporary
// file while it is written, what the finished file keeps of the old one,
// permissions, links and the rule of sticky shared folders, long names, a
// disk that fills, the owners of leftovers, and runs that save at once.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "core/Converter.h"
#include "core/Error.h"
#include "core/SafeSave.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/SaveContractSupport.h"
#include "tests/support/TestSupport.h"

namespace vendrola {
namespace {
namespace fs = std::filesystem;
using test::MessageOf;
using test::ReadText;
using test::WriteText;

const std::string kOld = "old picture";
const std::string kNew = "new picture, longer than the old";

// The user that the permission tests run as: nobody when the tests run as
// root (who may write anything), else the user running them.
constexpr uid_t kNobody = 65534;

uid_t OrdinaryUser() {
  return ::geteuid() == 0 ? kNobody : ::geteuid();
}

// Runs `action` in a child process as the ordinary user with umask 022 and
// returns its message; nothing when the child could not become that user.
std::optional<std::string> MessageAsOrdinaryUser(const std::function<void()>& action) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (const char* state = std::getenv("XDG_STATE_HOME")) ::chown(state, kNobody, kNobody);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(77);
    }
    ::umask(022);
    const std::string message = MessageOf(action);
    const bool sent =
        ::write(channel[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return message;
}

class SafeSave : public testing::Test {
 protected:
  SafeSave() {
    ::chmod(dir_.c_str(), 0755);
    // Saves in place keep their copies in a state folder of the test's own.
    ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
  }

  std::string Path(const std::string& name) const { return folder_.Path(name); }
  static void Save(const std::string& target, const std::function<void()>& midway = {}) {
    WriteFileSafely(target, [&](FileWriter& out) {
      out.Write(kNew.data(), kNew.size());
      if (midway) midway();
    });
  }
  // Every name under the test's folder, links and hidden files included.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      names.push_back(entry.path().lexically_relative(dir_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static struct stat Stat(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
  }
  static std::string CannotCreate(const std::string& path, const std::string& why) {
    return "Cannot create file \"" + path + "\". " + why;
  }

  test::TempFolder folder_{{.restorePermissions = true}};
  test::TempFolder stateFolder_;
  const fs::path& dir_ = folder_.Path();
  const fs::path& state_ = stateFolder_.Path();
};

// ---- The temporary file: private while written, the final mode at the end --

struct ModeCase {
  const char* name;
  mode_t umask;
  std::optional<mode_t> oldMode;  // the target replaced, if any
  mode_t finalMode;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveModes : public SafeSave, public testing::WithParamInterface<ModeCase> {};

TEST_P(SaveModes, TemporaryFileIsPrivateUntilTheContentIsComplete) {
  const ModeCase& c = GetParam();
  if (c.oldMode) {
    WriteText(Path("photo.bmp"), kOld);
    ::chmod(Path("photo.bmp").c_str(), *c.oldMode);
  }
  const mode_t saved = ::umask(c.umask);
  std::vector<std::string> midway;
  mode_t temporaryMode = 0;
  Save(Path("photo.bmp"), [&] {
    midway = Names();
    for (const std::string& name : midway) {
      if (name != "photo.bmp") temporaryMode = Stat(dir_ / name).st_mode & 07777;
    }
  });
  ::umask(saved);

  // Hidden, short, recognisable, in the target's folder.
  const std::regex temporaryName(R"(\.vendrola-[a-z0-9]{8}\.tmp)");
  ASSERT_EQ(midway.size(), c.oldMode ? 2u : 1u);
  EXPECT_TRUE(std::regex_match(midway[0], temporaryName)) << midway[0];
  EXPECT_EQ(temporaryMode, 0600u);
  EXPECT_EQ(Stat(Path("photo.bmp")).st_mode & 07777, c.finalMode);
  EXPECT_EQ(ReadText(Path("photo.bmp")), kNew);
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.bmp"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, SaveModes, testing::Values(
    ModeCase{"NewFileUnderUmask022",       022, std::nullopt, 0644},
    ModeCase{"NewFileUnderUmask077",       077, std::nullopt, 0600},
    ModeCase{"NewFileUnderUmask0",         0,   std::nullopt, 0666},
    ModeCase{"ReplacedPrivateFile",        0,   0600,         0600},
    ModeCase{"ReplacedGroupReadableFile",  022, 0640,         0640},
    ModeCase{"ReplacedWorldReadableFile",  077, 0644,         0644}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SafeSave, RootSavingAUsersPhotoLeavesItToItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteText(Path("photo.bmp"), kOld);
  ASSERT_EQ(::chown(Path("photo.bmp").c_str(), kNobody, kNobody), 0);
  ::chmod(Path("photo.bmp").c_str(), 0640);
  Save(Path("photo.bmp"));
  const struct stat st = Stat(Path("photo.bmp"));
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadText(Path("photo.bmp")), kNew);
}

// ---- What an ordinary user may save ------------------------------------------

struct AccessCase {
  const char* name;
  mode_t folderMode;              // the folder belongs to the user
  std::optional<mode_t> oldMode;  // the target, the user's own, if any
  bool saved;                     // else refused with "Permission denied"
  bool inPlace;                   // the old file is written, not replaced
};

void PrintTo(const AccessCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveAccess : public SafeSave, public testing::WithParamInterface<AccessCase> {};

TEST_P(SaveAccess, AsPlainSavingWouldAllowKeepingLinksAndModes) {
  const AccessCase& c = GetParam();
  const fs::path folder = dir_ / "fotos";
  fs::create_directory(folder);
  const fs::path target = folder / "photo.bmp";
  if (c.oldMode) {
    WriteText(target, kOld);
    ::chown(target.c_str(), OrdinaryUser(), static_cast<gid_t>(-1));
    ::chmod(target.c_str(), *c.oldMode);
  }
  ::chown(folder.c_str(), OrdinaryUser(), static_cast<gid_t>(-1));
  ::chmod(folder.c_str(), c.folderMode);
  const ino_t oldInode = Stat(target).st_ino;

  const auto message = MessageAsOrdinaryUser([&] { Save(target.string()); });
  if (!message) GTEST_SKIP() << "no ordinary user to run as";
  ::chmod(folder.c_str(), 0755);

  EXPECT_EQ(*message, c.saved ? "(no error)" : CannotCreate(target.string(), "Permission denied"));
  EXPECT_EQ(ReadText(target), c.saved ? kNew : (c.oldMode ? kOld : ""));
  EXPECT_EQ(fs::exists(target), c.saved || c.oldMode.has_value());
  if (c.oldMode) {
    EXPECT_EQ(Stat(target).st_mode & 07777, *c.oldMode);
    EXPECT_EQ(Stat(target).st_ino == oldInode, c.inPlace || !c.saved);
  }
  EXPECT_EQ(fs::exists(target) ? 1 : 0, std::distance(fs::directory_iterator(folder), {}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Access, SaveAccess, testing::Values(
    AccessCase{"WritableFolderNewFile",          0755, std::nullopt, true,  false},
    AccessCase{"WritableFolderOwnFile",          0755, 0600,         true,  false},
    AccessCase{"WritableFolderReadOnlyFile",     0755, 0444,         false, false},
    AccessCase{"ReadOnlyFolderOwnFileInPlace",   0555, 0644,         true,  true},
    AccessCase{"ReadOnlyFolderReadOnlyFile",     0555, 0444,         false, false},
    AccessCase{"ReadOnlyFolderNewFile",          0555, std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Links: the file pointed to is saved, the link stays -------------------

struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link, what it holds; "@" = the folder
  std::string saveAs;
  std::string written;        // the file that gets the new content; empty when refused
  const char* why = nullptr;  // the system's text when refused
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveLinks : public SafeSave, public testing::WithParamInterface<LinkCase> {};

TEST_P(SaveLinks, SaveTheFileLinkedToAndKeepTheLink) {
  const LinkCase& c = GetParam();
  fs::create_directory(dir_ / "other");
  WriteText(dir_ / "real.bmp", kOld);
  WriteText(dir_ / "other" / "real.bmp", kOld);
  for (const auto& [link, to] : c.links) {
    const std::string holds = to.starts_with("@") ? dir_.string() + to.substr(1) : to;
    fs::create_symlink(holds, dir_ / link);
  }
  std::vector<std::string> expected = Names();
  if (!c.written.empty() && !fs::exists(dir_ / c.written)) expected.push_back(c.written);
  std::sort(expected.begin(), expected.end());

  EXPECT_EQ(MessageOf([&] { Save(Path(c.saveAs)); }),
            c.why ? CannotCreate(Path(c.saveAs), c.why) : std::string("(no error)"));
  for (const auto& [link, to] : c.links) {
    EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
  }
  for (const std::string file : {"real.bmp", "other/real.bmp"}) {
    EXPECT_EQ(ReadText(dir_ / file), file == c.written ? kNew : kOld) << file;
  }
  if (!c.written.empty()) {
    EXPECT_EQ(ReadText(dir_ / c.written), kNew);
  }
  EXPECT_EQ(Names(), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Links, SaveLinks, testing::Values(
    LinkCase{"SameFolder",     {{"link.bmp", "real.bmp"}},                          "link.bmp", "real.bmp"},
    LinkCase{"OtherFolder",    {{"link.bmp", "other/real.bmp"}},                    "link.bmp", "other/real.bmp"},
    LinkCase{"Absolute",       {{"link.bmp", "@/other/real.bmp"}},                  "link.bmp", "other/real.bmp"},
    LinkCase{"FromOtherFolder",{{"other/link.bmp", "../real.bmp"}},                 "other/link.bmp", "real.bmp"},
    LinkCase{"Chain",          {{"a.bmp", "b.bmp"}, {"b.bmp", "other/real.bmp"}},   "a.bmp", "other/real.bmp"},
    LinkCase{"ToANewFile",     {{"link.bmp", "other/new.bmp"}},                     "link.bmp", "other/new.bmp"},
    LinkCase{"Loop",           {{"a.bmp", "b.bmp"}, {"b.bmp", "a.bmp"}},            "a.bmp", "",
             "Too many levels of symbolic links"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Names: any name the system takes ----------------------------------------

struct NameCase {
  const char* name;
  size_t length;
  const char* why;  // nullptr when saved
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveNames : public SafeSave, public testing::WithParamInterface<NameCase> {};

TEST_P(SaveNames, AreTakenUpToTheSystemsLimit) {
  const NameCase& c = GetParam();
  const std::string target = Path(std::string(c.length - 4, 'n') + ".bmp");
  EXPECT_EQ(MessageOf([&] { Save(target); }),
            c.why ? CannotCreate(target, c.why) : std::string("(no error)"));
  EXPECT_EQ(Names().size(), c.why ? 0u : 1u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, SaveNames, testing::Values(
    NameCase{"Longest", 255, nullptr},
    NameCase{"TooLong", 256, "File name too long"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A pipe or a device in the photo's place belongs to someone at work with
// it: it is neither written to nor replaced.
TEST_F(SafeSave, APipeInTheTargetsPlaceStays) {
  ASSERT_EQ(::mkfifo(Path("photo.bmp").c_str(), 0600), 0);
  EXPECT_EQ(MessageOf([&] { Save(Path("photo.bmp")); }),
            CannotCreate(Path("photo.bmp"), "Invalid argument"));
  EXPECT_TRUE(S_ISFIFO(Stat(Path("photo.bmp")).st_mode));
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.bmp"});
}

// ---- A disk that fills: the photo is never cut ------------------------------

// A small file system that fills, mounted for the test where it may mount.
class SmallDisk {
 public:
  SmallDisk(const fs::path& where, const char* size) : where_(where) {
    fs::create_directories(where_);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

// A photo that grows when saved (a run-length coded one written out whole)
// on a disk too full for the new content, in a folder that takes no new
// file or with a second name: the save fails before a byte of the photo
// changes, and no copy is left.
struct FullDiskCase {
  const char* name;
  bool secondName;  // else a folder that takes no new file (as the user)
};

void PrintTo(const FullDiskCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveFullDisk : public SafeSave, public testing::WithParamInterface<FullDiskCase> {};

TEST_P(SaveFullDisk, FailsBeforeThePhotoChanges) {
  const FullDiskCase& c = GetParam();
  const SmallDisk disk(dir_ / "disk", "size=512k");
  if (!disk.Mounted()) GTEST_SKIP() << "no permission to mount a small file system here";
  const fs::path folder = dir_ / "disk" / "fotos";
  fs::create_directory(folder);
  const fs::path target = folder / "photo.bmp";
  const std::string old(300 * 1024, 'o');
  const std::string grown(700 * 1024, 'n');
  WriteText(target, old);
  if (c.secondName) fs::create_hard_link(target, folder / "copy.bmp");
  ::chown(target.c_str(), OrdinaryUser(), static_cast<gid_t>(-1));
  ::chown(folder.c_str(), OrdinaryUser(), static_cast<gid_t>(-1));
  if (!c.secondName) ::chmod(folder.c_str(), 0555);

  const auto save = [&] {
    WriteFileSafely(target.string(),
                    [&](FileWriter& out) { out.Write(grown.data(), grown.size()); });
  };
  const std::optional<std::string> message =
      c.secondName ? std::optional(MessageOf(save)) : MessageAsOrdinaryUser(save);
  ::chmod(folder.c_str(), 0755);
  if (!message) GTEST_SKIP() << "no ordinary user to run as";
  EXPECT_EQ(*message, CannotCreate(target.string(), "No space left on device"));
  EXPECT_EQ(ReadText(target), old);
  EXPECT_EQ(fs::file_size(target), old.size());
  EXPECT_TRUE(fs::is_empty(state_ / "vendrola"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(FullDisk, SaveFullDisk, testing::Values(
    FullDiskCase{"SecondName",             true},
    FullDiskCase{"FolderTakesNoNewFile",   false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Where nothing may be mounted, a limit on the size of files the process
// writes stands in for the full disk.
TEST_F(SafeSave, FileSizeLimitFailsTheSaveInPlaceBeforeThePhotoChanges) {
  const std::string old(64 * 1024, 'o');
  WriteText(Path("photo.bmp"), old);
  fs::create_hard_link(Path("photo.bmp"), Path("copy.bmp"));
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 100 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string grown(200 * 1024, 'n');
        const std::string message = MessageOf([&] {
          WriteFileSafely(Path("photo.bmp"),
                          [&](FileWriter& out) { out.Write(grown.data(), grown.size()); });
        });
        std::_Exit(message == "Stream write error" ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadText(Path("photo.bmp")), old);
  EXPECT_EQ(ReadText(Path("copy.bmp")), old);
  EXPECT_TRUE(fs::is_empty(state_ / "vendrola"));
}

// ---- Shared, sticky folders such as /tmp --------------------------------------

// In a sticky folder that everybody may write, a link is followed only where
// the kernel's own rule would: the user owns it, or its owner owns the
// folder; a link there never creates a file; and another user's file there
// is not replaced. Elsewhere links are followed as always.
struct StickyCase {
  const char* name;
  uid_t folderOwner;
  std::optional<uid_t> linkOwner;  // else the name is a plain file of `fileOwner`
  uid_t fileOwner;
  bool dangling;
  bool saved;
};

void PrintTo(const StickyCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveInStickyFolder : public SafeSave, public testing::WithParamInterface<StickyCase> {};

TEST_P(SaveInStickyFolder, FollowsOnlyTheLinksTheKernelWould) {
  const StickyCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make files of other users";
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ::chown(shared.c_str(), c.folderOwner, c.folderOwner);
  ::chmod(shared.c_str(), 01777);
  const fs::path secret = dir_ / "secret.bmp";  // root's own, elsewhere
  WriteText(secret, kOld);
  ::chmod(secret.c_str(), 0600);
  const fs::path name = shared / "out.bmp";
  if (c.linkOwner) {
    fs::create_symlink(c.dangling ? dir_ / "nowhere.bmp" : secret, name);
    ASSERT_EQ(::lchown(name.c_str(), *c.linkOwner, *c.linkOwner), 0);
  } else {
    WriteText(name, kOld);
    ::chown(name.c_str(), c.fileOwner, c.fileOwner);
  }

  EXPECT_EQ(MessageOf([&] { Save(name.string()); }),
            c.saved ? "(no error)" : CannotCreate(name.string(), "Permission denied"));
  const fs::path written = c.linkOwner ? (c.dangling ? dir_ / "nowhere.bmp" : secret) : name;
  EXPECT_EQ(fs::exists(written) ? ReadText(written) : std::string("(none)"),
            c.saved ? kNew : (c.dangling ? "(none)" : kOld));
  if (c.linkOwner) {
    EXPECT_TRUE(fs::is_symlink(name));
  }
  EXPECT_EQ(Names(), c.dangling && c.saved
                         ? (std::vector<std::string>{"nowhere.bmp", "secret.bmp", "shared",
                                                     "shared/out.bmp"})
                         : (std::vector<std::string>{"secret.bmp", "shared", "shared/out.bmp"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sticky, SaveInStickyFolder, testing::Values(
    StickyCase{"OwnLinkIsFollowed",              0,       0u,       0,       false, true},
    StickyCase{"FolderOwnersLinkIsFollowed",     kNobody, kNobody,  0,       false, true},
    StickyCase{"OthersLinkIsRefused",            0,       kNobody,  0,       false, false},
    StickyCase{"OthersDanglingLinkIsRefused",    0,       kNobody,  0,       true,  false},
    StickyCase{"OwnDanglingLinkCreatesNothing",  0,       0u,       0,       true,  false},
    StickyCase{"OwnFileIsReplaced",              0,       std::nullopt, 0,       false, true},
    StickyCase{"OthersFileIsNotReplaced",        0,       std::nullopt, kNobody, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The sweep of a shared folder removes the user's own leftovers only: the
// files of other users are theirs to remove.
TEST_F(SafeSave, LeftoversOfOtherUsersStay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make files of other users";
  ::chmod(dir_.c_str(), 01777);
  WriteText(dir_ / ".vendrola-mine0000.tmp", kOld);
  WriteText(dir_ / ".vendrola-others00.tmp", kOld);
  ::chown(Path(".vendrola-others00.tmp").c_str(), kNobody, kNobody);
  EXPECT_EQ(RemoveLeftoverTemporaries(dir_.string()),
            std::vector<std::string>{Path(".vendrola-mine0000.tmp")});
  EXPECT_EQ(Names(), std::vector<std::string>{".vendrola-others00.tmp"});
}

// ---- Conversions: never more readable than the source ----------------------

// A converted photo takes its source's mode, limited by the umask; an old
// file replaced keeps no right the source lacks.
struct ConvertedModeCase {
  const char* name;
  mode_t source;
  mode_t umask;
  std::optional<mode_t> oldTarget;
  mode_t converted;
  bool secondName = false;  // the old file has one, so it is written in place
};

void PrintTo(const ConvertedModeCase& c, std::ostream* os) {
  *os << c.name;
}

class ConvertedModes : public SafeSave, public testing::WithParamInterface<ConvertedModeCase> {};

TEST_P(ConvertedModes, AreNoWiderThanTheSources) {
  const ConvertedModeCase& c = GetParam();
  const test::InfoBmp photo{.width = 4, .height = 2, .pixels = test::Pattern(2 * 12)};
  const std::vector<uint8_t> bytes = photo.Build();
  WriteText(Path("foto.bmp"), std::string(bytes.begin(), bytes.end()));
  ::chmod(Path("foto.bmp").c_str(), c.source);
  if (c.oldTarget) {
    WriteText(Path("foto.jpg"), kOld);
    ::chmod(Path("foto.jpg").c_str(), *c.oldTarget);
    if (c.secondName) fs::create_hard_link(Path("foto.jpg"), Path("outra.jpg"));
  }
  const ino_t oldInode = Stat(Path("foto.jpg")).st_ino;
  const mode_t saved = ::umask(c.umask);
  const std::string message = MessageOf([&] { BmpToJpg(Path("foto.bmp")); });
  ::umask(saved);
  EXPECT_EQ(message, "(no error)");
  EXPECT_EQ(Stat(Path("foto.jpg")).st_mode & 07777, c.converted);
  if (c.secondName) {
    EXPECT_EQ(Stat(Path("foto.jpg")).st_ino, oldInode);
    EXPECT_EQ(ReadText(Path("outra.jpg")), ReadText(Path("foto.jpg")));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Conversions, ConvertedModes, testing::Values(
    ConvertedModeCase{"PrivateSource",               0600, 022, std::nullopt, 0600},
    ConvertedModeCase{"GroupReadableSource",         0640, 022, std::nullopt, 0640},
    ConvertedModeCase{"UmaskStillLimits",            0644, 077, std::nullopt, 0600},
    ConvertedModeCase{"PrivateSourceOverAnOldFile",  0600, 022, 0644,         0600},
    ConvertedModeCase{"OldFileKeepsItsNarrowerMode", 0644, 022, 0640,         0640},
    ConvertedModeCase{"PrivateSourceInPlace",        0600, 022, 0644,         0600, true},
    ConvertedModeCase{"GroupSourceInPlace",          0640, 022, 0664,         0640, true},
    ConvertedModeCase{"InPlaceKeepsANarrowerMode",   0644, 022, 0600,         0600, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Runs that save into one folder at once -----------------------------------

// Each run's first save sweeps the folder while the others are saving: a
// temporary file stays held until it has its final name, so no run takes
// another's file for a leftover, and every save succeeds.
TEST_F(SafeSave, RunsSavingIntoOneFolderAtOnceNeverTakeEachOthersFiles) {
  constexpr int kRuns = 24, kSavesPerRun = 20, kAtOnce = 4;
  std::vector<pid_t> running;
  int failedRuns = 0;
  const auto reap = [&] {
    int status = 0;
    ::waitpid(running.front(), &status, 0);
    running.erase(running.begin());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedRuns;
  };
  for (int run = 0; run < kRuns; ++run) {
    if (static_cast<int>(running.size()) == kAtOnce) reap();
    const pid_t child = ::fork();
    if (child == 0) {
      int failures = 0;
      for (int i = 0; i < kSavesPerRun; ++i) {
        const std::string name = Path("r" + std::to_string(run) + "-" + std::to_string(i) + ".bmp");
        if (MessageOf([&] { Save(name); }) != "(no error)") ++failures;
      }
      std::_Exit(failures == 0 ? 0 : 1);
    }
    running.push_back(child);
  }
  while (!running.empty()) reap();
  EXPECT_EQ(failedRuns, 0);
  EXPECT_EQ(Names().size(), static_cast<size_t>(kRuns * kSavesPerRun));
  for (const std::string& name : Names()) EXPECT_EQ(ReadText(dir_ / name), kNew) << name;
}

// A save whose temporary file is complete, caught just before it takes the
// target's name, still holds it: another run's first sweep of the folder
// leaves it, and the save succeeds.
int stepSignal = -1;

TEST_F(SafeSave, ACompleteTemporaryFileIsHeldUntilItHasItsName) {
  int ready[2], resume[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(resume), 0);
  const pid_t saver = ::fork();
  if (saver == 0) {
    stepSignal = ready[1];
    static int resumeFd = resume[0];
    SetSaveStepWatcher([](SaveStep step) {
      if (step != SaveStep::TemporaryWritten) return;
      char c = 0;
      if (::write(stepSignal, &c, 1) != 1 || ::read(resumeFd, &c, 1) != 1) std::_Exit(5);
    });
    std::_Exit(MessageOf([&] { Save(Path("photo.bmp")); }) == "(no error)" ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const pid_t sweeper = ::fork();
  if (sweeper == 0) std::_Exit(RemoveLeftoverTemporaries(dir_.string()).empty() ? 0 : 1);
  int swept = 0, saved = 0;
  ::waitpid(sweeper, &swept, 0);
  ASSERT_EQ(::write(resume[1], &c, 1), 1);
  ::waitpid(saver, &saved, 0);
  for (int fd : {ready[0], ready[1], resume[0], resume[1]}) ::close(fd);
  EXPECT_TRUE(WIFEXITED(swept) && WEXITSTATUS(swept) == 0);
  EXPECT_TRUE(WIFEXITED(saved) && WEXITSTATUS(saved) == 0);
  EXPECT_EQ(ReadText(Path("photo.bmp")), kNew);
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.bmp"});
}

// ---- The state folder -----------------------------------------------------------

// Each thing that can be wrong with the state folder is named, with the
// folder, in the message of a save that needs it; the photo keeps its old
// content.
struct StateFaultCase {
  const char* name;
  std::function<bool(const fs::path& state)> arrange;  // false when it cannot be arranged here
  bool asOrdinaryUser;
  const char* why;  // "" for the folder of the password database's home
};

void PrintTo(const StateFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class StateFolderFaults : public SafeSave, public testing::WithParamInterface<StateFaultCase> {
 protected:
  // A file system that a case mounted on the state home goes before the
  // folder does.
  ~StateFolderFaults() override { ::umount2(state_.c_str(), MNT_DETACH); }
};

std::string HomeOfNobody() {
  const passwd* user = ::getpwuid(kNobody);
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

TEST_P(StateFolderFaults, AreNamedWithTheFolder) {
  const StateFaultCase& c = GetParam();
  if (c.asOrdinaryUser && ::geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  WriteText(Path("photo.bmp"), kOld);
  fs::create_hard_link(Path("photo.bmp"), Path("copy.bmp"));
  ::chown(Path("photo.bmp").c_str(), OrdinaryUser(), static_cast<gid_t>(-1));
  const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
  if (!c.arrange(state_)) GTEST_SKIP() << "cannot arrange it here";
  const auto save = [&] { Save(Path("photo.bmp")); };
  const std::optional<std::string> message =
      c.asOrdinaryUser ? MessageAsOrdinaryUser(save) : std::optional(MessageOf(save));
  ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
  if (!message) GTEST_SKIP() << "no ordinary user to run as";
  const std::string folder =
      *c.why == '\0' ? HomeOfNobody() + "/.local/state/vendrola" : (state_ / "vendrola").string();
  const std::string why = *c.why == '\0' ? "A pasta pessoal em que ela fica não existe." : c.why;
  EXPECT_EQ(*message, "Não foi possível gravar \"" + Path("photo.bmp") +
                          "\": a pasta de estado \"" + folder + "\" não pode ser usada. " + why);
  EXPECT_EQ(ReadText(Path("photo.bmp")), kOld);
  EXPECT_EQ(Names(), (std::vector<std::string>{"copy.bmp", "photo.bmp"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(StateFolder, StateFolderFaults, testing::Values(
    StateFaultCase{"ALink", [](const fs::path& state) {
                     fs::create_directory(state / "elsewhere");
                     fs::create_directory_symlink(state / "elsewhere", state / "vendrola");
                     return true;
                   }, false, "É um link simbólico."},
    StateFaultCase{"AFile", [](const fs::path& state) {
                     WriteText(state / "vendrola", "");
                     return true;
                   }, false, "Não é uma pasta."},
    StateFaultCase{"AnotherUsers", [](const fs::path& state) {
                     fs::create_directory(state / "vendrola");
                     return ::geteuid() == 0 && ::chown((state / "vendrola").c_str(), kNobody, kNobody) == 0;
                   }, false, "Pertence a outro usuário."},
    StateFaultCase{"NotWritable", [](const fs::path& state) {
                     fs::create_directory(state / "vendrola");
                     return ::chown((state / "vendrola").c_str(), kNobody, kNobody) == 0 &&
                            ::chmod((state / "vendrola").c_str(), 0500) == 0;
                   }, true, "Permission denied"},
    StateFaultCase{"OnAReadOnlyFileSystem", [](const fs::path& state) {
                     if (::mount("tmpfs", state.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
                     fs::create_directory(state / "vendrola");
                     ::chmod((state / "vendrola").c_str(), 0700);
                     return ::mount(nullptr, state.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
                   }, false, "Read-only file system"},
    StateFaultCase{"HomeUnset", [](const fs::path&) {
                     ::unsetenv("XDG_STATE_HOME");
                     ::unsetenv("HOME");
                     return !HomeOfNobody().empty() && !fs::exists(HomeOfNobody());
                   }, true, ""},
    StateFaultCase{"HomeNowhere", [](const fs::path& state) {
                     ::unsetenv("XDG_STATE_HOME");
                     ::setenv("HOME", (state / "nowhere").c_str(), 1);
                     return !HomeOfNobody().empty() && !fs::exists(HomeOfNobody());
                   }, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The restore at start makes no state folder, and no folder on the way to it.
TEST_F(SafeSave, TheRestoreAtStartMakesNoFolder) {
  ::setenv("XDG_STATE_HOME", (state_ / "a" / "b").c_str(), 1);
  EXPECT_TRUE(RestoreInterruptedSaves().empty());
  ::unsetenv("XDG_STATE_HOME");
  const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
  ::setenv("HOME", state_.c_str(), 1);
  EXPECT_TRUE(RestoreInterruptedSaves().empty());
  ::setenv("HOME", home.c_str(), 1);
  EXPECT_TRUE(fs::is_empty(state_));
}

// A home (or state home) in the environment that is not the running user's
// own, as root run with another user's environment has it, gets no folder:
// the user's own home comes from the password database.
TEST_F(SafeSave, NoFolderIsMadeInAHomeOfAnotherUser) {
  if (::geteuid() != 0 || HomeOfNobody().empty() || fs::exists(HomeOfNobody())) {
    GTEST_SKIP() << "needs root, and a user whose home does not exist";
  }
  WriteText(Path("photo.bmp"), kOld);
  fs::create_hard_link(Path("photo.bmp"), Path("copy.bmp"));
  ::chown(Path("photo.bmp").c_str(), kNobody, kNobody);
  ::chmod(state_.c_str(), 0777);  // anybody could make folders in it
  const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
  for (const bool stateHome : {false, true}) {
    if (stateHome) {
      ::setenv("XDG_STATE_HOME", (state_ / "estado").c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
      ::setenv("HOME", state_.c_str(), 1);
    }
    const auto message = MessageAsOrdinaryUser([&] { Save(Path("photo.bmp")); });
    if (!message) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*message, "Não foi possível gravar \"" + Path("photo.bmp") +
                            "\": a pasta de estado \"" + HomeOfNobody() +
                            "/.local/state/vendrola\" não pode ser usada. A pasta pessoal em que "
                            "ela fica não existe.");
    EXPECT_TRUE(fs::is_empty(state_));
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
  EXPECT_EQ(ReadText(Path("photo.bmp")), kOld);
}

// ---- The restore at start: kills, and two runs at once ---------------------------

const std::string kBigOld = test::PatternText(3 << 20, 'o');
const std::string kBigNew = test::PatternText(3 << 20, 'n');

std::optional<SaveStep> killAt;

void KillAtStep(SaveStep step) {
  if (step == killAt) std::_Exit(9);
}

// A save in place ended by a kill with its first piece written.
void KillSaveMidWrite(const std::string& name) {
  killAt = SaveStep::PartWritten;
  SetSaveStepWatcher(&KillAtStep);
  EXPECT_EXIT(
      WriteFileSafely(name, [](FileWriter& out) { out.Write(kBigNew.data(), kBigNew.size()); }),
      testing::ExitedWithCode(9), "");
  SetSaveStepWatcher(nullptr);
}

// A restore ended by a kill at any of its steps leaves the photo old and
// whole, or as it was, and the copy where the next start finds it: that
// start finishes the work, and the copy is kept once.
struct RestoreKillCase {
  const char* name;
  SaveStep step;
  bool targetChanged;  // else the target is as the killed save left it
  bool settled;        // the killed restore settled it: the next start says nothing
};

void PrintTo(const RestoreKillCase& c, std::ostream* os) {
  *os << c.name;
}

class RestoreKills : public SafeSave, public testing::WithParamInterface<RestoreKillCase> {};

TEST_P(RestoreKills, LeaveThePhotoOldOrUntouchedAndTheCopyKept) {
  const RestoreKillCase& c = GetParam();
  WriteText(Path("photo.bmp"), kBigOld);
  fs::create_hard_link(Path("photo.bmp"), Path("copy.bmp"));
  KillSaveMidWrite(Path("photo.bmp"));
  if (c.targetChanged) {
    std::fstream(Path("photo.bmp"), std::ios::in | std::ios::out | std::ios::binary) << "changed";
  }
  const std::string before = ReadText(Path("photo.bmp"));

  killAt = c.step;
  SetSaveStepWatcher(&KillAtStep);
  EXPECT_EXIT(
      {
        RestoreInterruptedSaves();
        std::_Exit(5);
      },
      testing::ExitedWithCode(9), "");
  SetSaveStepWatcher(nullptr);

  const std::vector<InterruptedSave> found = RestoreInterruptedSaves();
  ASSERT_EQ(found.size(), c.settled ? 0u : 1u);
  const fs::path kept = state_ / "vendrola" / "Arquivos anteriores";
  if (c.targetChanged) {
    EXPECT_TRUE(ReadText(Path("photo.bmp")) == before);
    ASSERT_EQ(test::NamesIn(kept).size(), 1u);
    EXPECT_TRUE(ReadText(kept / test::NamesIn(kept)[0]) == kBigOld);
    if (!c.settled) {
      EXPECT_EQ(found[0].outcome, InterruptedSave::Outcome::TargetChanged);
      EXPECT_EQ(found[0].copy, (kept / test::NamesIn(kept)[0]).string());
    }
  } else {
    EXPECT_TRUE(ReadText(Path("photo.bmp")) == kBigOld);
    EXPECT_FALSE(fs::exists(kept));
    if (!c.settled) {
      EXPECT_EQ(found[0].outcome, InterruptedSave::Outcome::Restored);
    }
  }
  EXPECT_EQ(test::NamesIn(state_ / "vendrola"),
            c.targetChanged ? std::vector<std::string>{"Arquivos anteriores"}
                            : std::vector<std::string>{});
  EXPECT_TRUE(RestoreInterruptedSaves().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Restore, RestoreKills, testing::Values(
    RestoreKillCase{"WhenProved",        SaveStep::RestoreProved,      false, false},
    RestoreKillCase{"MidWriteBack",      SaveStep::RestorePartWritten, false, false},
    RestoreKillCase{"WhenWrittenBack",   SaveStep::RestoreWritten,     false, false},
    RestoreKillCase{"WhenSettled",       SaveStep::RecordRemoved,      false, true},
    RestoreKillCase{"KeepingWhenKept",   SaveStep::CopyKeptAside,      true,  false},
    RestoreKillCase{"KeepingWhenSettled", SaveStep::RecordRemoved,     true,  true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Reads one byte from the pipe; false when it closed.
bool Await(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1;
}

void Signal(int fd) {
  const char c = 0;
  if (::write(fd, &c, 1) != 1) std::_Exit(6);
}

int stepResume = -1;

// Two starts at once, as a user double-clicks or runs the companion twice:
// the first is writing the old photo back when the second starts and codes
// the same photo. The second waits for the first's restore to end, and codes
// the whole old photo; both are right about what they did.
TEST_F(SafeSave, TwoStartsAtOnceRestoreOnceAndCodeTheWholePhoto) {
  WriteText(Path("photo.bmp"), kBigOld);
  fs::create_hard_link(Path("photo.bmp"), Path("copy.bmp"));
  KillSaveMidWrite(Path("photo.bmp"));
  int first[2], resume[2], second[2];
  ASSERT_EQ(::pipe(first), 0);
  ASSERT_EQ(::pipe(resume), 0);
  ASSERT_EQ(::pipe(second), 0);

  const pid_t restoring = ::fork();
  if (restoring == 0) {
    stepSignal = first[1];
    stepResume = resume[0];
    SetSaveStepWatcher([](SaveStep step) {
      if (step != SaveStep::RestorePartWritten) return;
      Signal(stepSignal);
      if (!Await(stepResume)) std::_Exit(7);
    });
    const std::vector<InterruptedSave> found = RestoreInterruptedSaves();
    std::_Exit(found.size() == 1 && found[0].outcome == InterruptedSave::Outcome::Restored ? 0 : 1);
  }
  ASSERT_TRUE(Await(first[0]));
  const pid_t coding = ::fork();
  if (coding == 0) {
    stepSignal = second[1];
    SetSaveStepWatcher([](SaveStep step) {
      if (step == SaveStep::RestoreWaiting) Signal(stepSignal);
    });
    if (!RestoreInterruptedSaves().empty()) std::_Exit(1);
    std::string photo = ReadText(Path("photo.bmp"));
    for (char& byte : photo) byte = static_cast<char>(byte ^ 0x5A);
    const std::string message = MessageOf([&] {
      WriteFileSafely(Path("photo.bmp"),
                      [&](FileWriter& out) { out.Write(photo.data(), photo.size()); });
    });
    std::_Exit(message == "(no error)" ? 0 : 2);
  }
  // The second is waiting for the first, which only now goes on.
  ASSERT_TRUE(Await(second[0]));
  Signal(resume[1]);
  int restored = 0, coded = 0;
  ::waitpid(restoring, &restored, 0);
  ::waitpid(coding, &coded, 0);
  for (int fd : {first[0], first[1], resume[0], resume[1], second[0], second[1]}) ::close(fd);
  EXPECT_TRUE(WIFEXITED(restored) && WEXITSTATUS(restored) == 0);
  EXPECT_TRUE(WIFEXITED(coded) && WEXITSTATUS(coded) == 0);
  std::string expected = kBigOld;
  for (char& byte : expected) byte = static_cast<char>(byte ^ 0x5A);
  EXPECT_TRUE(ReadText(Path("photo.bmp")) == expected);
  EXPECT_TRUE(ReadText(Path("copy.bmp")) == expected);
  EXPECT_TRUE(test::NamesIn(state_ / "vendrola").empty());
}

// The restore opens the target once, by its recorded name, without
// following a final link, and looks only at what it opened: a folder on the
// way swapped for a link to another folder, or a link in the file's place,
// leads it to no write, even where the link leads to a file of that name.
TEST_F(SafeSave, TheRestoreWritesOnlyIntoTheFileTheSaveWrote) {
  for (const bool folderSwapped : {true, false}) {
    fs::create_directories(dir_ / "fotos");
    fs::create_directories(dir_ / "secret");
    WriteText(dir_ / "fotos" / "photo.bmp", kBigOld);
    fs::create_hard_link(dir_ / "fotos" / "photo.bmp", dir_ / "copy.bmp");
    KillSaveMidWrite((dir_ / "fotos" / "photo.bmp").string());
    const std::string halfWritten = ReadText(dir_ / "copy.bmp");
    WriteText(dir_ / "secret" / "photo.bmp", kBigOld.substr(0, 4096));
    ::chmod((dir_ / "secret" / "photo.bmp").c_str(), 0600);
    if (folderSwapped) {
      fs::rename(dir_ / "fotos", dir_ / "fotos.old");
      fs::create_directory_symlink(dir_ / "secret", dir_ / "fotos");
    } else {
      fs::remove(dir_ / "fotos" / "photo.bmp");
      fs::create_symlink(dir_ / "copy.bmp", dir_ / "fotos" / "photo.bmp");
    }

    const std::vector<InterruptedSave> found = RestoreInterruptedSaves();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].outcome, InterruptedSave::Outcome::TargetChanged);
    EXPECT_EQ(ReadText(dir_ / "secret" / "photo.bmp"), kBigOld.substr(0, 4096));
    EXPECT_TRUE(ReadText(dir_ / "copy.bmp") == halfWritten);
    EXPECT_TRUE(ReadText(found[0].copy) == kBigOld);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
  }
}

// ---- A copy-on-write file system that fills ---------------------------------------

// A btrfs file system in an image of the test's own, mounted through a loop
// device where the test may.
class BtrfsDisk {
 public:
  explicit BtrfsDisk(const fs::path& folder)
      : image_(folder / "btrfs.img"), where_(folder / "btrfs") {
    if (!test::HaveProgram("mkfs.btrfs")) {
      why_ = "mkfs.btrfs is not installed (btrfs-progs)";
      return;
    }
    fs::create_directories(where_);
    { std::ofstream(image_).close(); }
    fs::resize_file(image_, 256 << 20);
    if (test::RunProgram("mkfs.btrfs -q -f " + test::Quoted(image_) + " >/dev/null 2>&1") != 0) {
      why_ = "mkfs.btrfs failed";
      return;
    }
    mounted_ = test::RunProgram("mount -o loop " + test::Quoted(image_) + " " +
                                test::Quoted(where_) + " >/dev/null 2>&1") == 0;
    if (!mounted_) why_ = "no permission to mount a loop device here";
  }
  ~BtrfsDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  const fs::path& Where() const { return where_; }
  const std::string& WhyNot() const { return why_; }

 private:
  fs::path image_;
  fs::path where_;
  bool mounted_ = false;
  std::string why_;
};

// A 40 MB photo with a second name on btrfs with 8 MiB free: writing it
// anew needs room for every block, which reserving over its own blocks does
// not find. The save is refused before a byte changes.
TEST_F(SafeSave, OnBtrfsASaveInPlaceThatDoesNotFitIsRefusedBeforeWriting) {
  const BtrfsDisk disk(dir_);
  if (!disk.WhyNot().empty()) GTEST_SKIP() << disk.WhyNot();
  const fs::path photo = disk.Where() / "photo.bmp";
  const std::string old = test::PatternText(40 << 20, 'o');
  WriteText(photo, old);
  fs::create_hard_link(photo, disk.Where() / "copy.bmp");
  ::sync();
  struct statvfs room {};
  ASSERT_EQ(::statvfs(disk.Where().c_str(), &room), 0);
  const uint64_t free = uint64_t{room.f_bavail} * room.f_frsize;
  ASSERT_GT(free, uint64_t{8} << 20);
  {
    const int filler = ::open((disk.Where() / "filler").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(filler, 0);
    ASSERT_EQ(::posix_fallocate(filler, 0, static_cast<off_t>(free - (8 << 20))), 0);
    ::close(filler);
  }
  ::sync();

  const std::string coded = test::PatternText(40 << 20, 'n');
  EXPECT_EQ(MessageOf([&] {
              WriteFileSafely(photo.string(),
                              [&](FileWriter& out) { out.Write(coded.data(), coded.size()); });
            }),
            CannotCreate(photo.string(), "No space left on device"));
  EXPECT_TRUE(ReadText(photo) == old);
  EXPECT_TRUE(ReadText(disk.Where() / "copy.bmp") == old);
  EXPECT_TRUE(fs::is_empty(state_ / "vendrola"));
}

}  // namespace
}  // namespace vendrola
