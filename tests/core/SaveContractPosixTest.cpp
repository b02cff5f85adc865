// The save's rows that only POSIX systems have: who may read the temporary
// file while it is written, what the finished file keeps of the old one,
// permissions, links and the rule of sticky shared folders, long names, a
// disk that fills, the owners of leftovers, and runs that save at once.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
  }
  const mode_t saved = ::umask(c.umask);
  const std::string message = MessageOf([&] { BmpToJpg(Path("foto.bmp")); });
  ::umask(saved);
  EXPECT_EQ(message, "(no error)");
  EXPECT_EQ(Stat(Path("foto.jpg")).st_mode & 07777, c.converted);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Conversions, ConvertedModes, testing::Values(
    ConvertedModeCase{"PrivateSource",               0600, 022, std::nullopt, 0600},
    ConvertedModeCase{"GroupReadableSource",         0640, 022, std::nullopt, 0640},
    ConvertedModeCase{"UmaskStillLimits",            0644, 077, std::nullopt, 0600},
    ConvertedModeCase{"PrivateSourceOverAnOldFile",  0600, 022, 0644,         0600},
    ConvertedModeCase{"OldFileKeepsItsNarrowerMode", 0644, 022, 0640,         0640}),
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

}  // namespace
}  // namespace vendrola
