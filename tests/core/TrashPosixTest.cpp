// The freedesktop.org trash that converted sources go into on POSIX
// systems: which trash takes a file, what it checks before it is used, and
// that a file no trash takes stays where it was, with nothing made beside
// it.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/Trash.h"
#include "tests/support/TestFiles.h"

namespace vendrola {
namespace {
namespace fs = std::filesystem;
using test::NamesIn;
using test::ReadText;
using test::WriteText;

const std::string kPhoto = "the photo's bytes";

mode_t ModeOf(const fs::path& path) {
  struct stat facts {};
  ::lstat(path.c_str(), &facts);
  return facts.st_mode & 07777;
}

std::string Unusable(const fs::path& trash, const char* why) {
  return FormatMessage(msg::kTrashUnusable, {trash.string(), why});
}

std::string NotPrivate(const fs::path& trash) {
  return FormatMessage(msg::kTrashNotPrivate, {trash.string()});
}

class Trash : public testing::Test {
 protected:
  Trash() {
    if (const char* home = std::getenv("HOME")) savedHome_ = home;
    home_ = fs::canonical(dir_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    fs::create_directories(home_ / "fotos");
    photo_ = home_ / "fotos" / "praia.bmp";
    WriteText(photo_, kPhoto);
  }
  ~Trash() override {
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", savedHome_.c_str(), 1);
  }

  // Moves the file into the trash from its own folder as the current one,
  // so that a trash made "here" would show among its names.
  std::optional<TrashedFile> Move(const fs::path& file) {
    const fs::path here = fs::current_path();
    fs::current_path(file.parent_path());
    why_.clear();
    std::optional<TrashedFile> moved = MoveToTrash(file.string(), why_);
    fs::current_path(here);
    return moved;
  }

  // The file is where it was, whole, and its folder holds nothing else.
  void ExpectKept(const fs::path& file) {
    EXPECT_EQ(ReadText(file), kPhoto);
    EXPECT_EQ(NamesIn(file.parent_path()), std::vector<std::string>{file.filename().string()});
  }

  test::TempFolder folder_{{.restorePermissions = true}};
  const fs::path& dir_ = folder_.Path();
  std::string savedHome_;
  fs::path home_;
  fs::path photo_;
  std::string why_;
};

// ---- The home trash ------------------------------------------------------------

// ~/.local/share may not exist (a new account, root): the trash is made
// with its parents, private, and nowhere else.
TEST_F(Trash, HomeTrashIsMadeWithItsParentsWhereMissing) {
  const std::optional<TrashedFile> moved = Move(photo_);
  ASSERT_TRUE(moved) << why_;
  const fs::path trash = home_ / ".local/share/Trash";
  EXPECT_EQ(moved->path, (trash / "files/praia.bmp").string());
  EXPECT_EQ(moved->original, photo_.string());
  EXPECT_EQ(moved->record, (trash / "info/praia.bmp.trashinfo").string());
  EXPECT_EQ(ReadText(moved->path), kPhoto);
  EXPECT_EQ(NamesIn(home_ / "fotos"), std::vector<std::string>{});
  for (const fs::path& folder :
       {home_ / ".local", home_ / ".local/share", trash, trash / "files", trash / "info"}) {
    EXPECT_EQ(ModeOf(folder), 0700u) << folder;
  }
  EXPECT_EQ(ModeOf(moved->record), 0600u);
  const std::regex record("\\[Trash Info\\]\nPath=" + photo_.string() +
                          "\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n");
  EXPECT_TRUE(std::regex_match(ReadText(moved->record), record)) << ReadText(moved->record);
}

TEST_F(Trash, XdgDataHomeNamesTheHomeTrashsFolder) {
  ::setenv("XDG_DATA_HOME", (home_ / "dados/mais/fundo").c_str(), 1);
  const std::optional<TrashedFile> moved = Move(photo_);
  ASSERT_TRUE(moved) << why_;
  EXPECT_EQ(moved->path, (home_ / "dados/mais/fundo/Trash/files/praia.bmp").string());
  EXPECT_FALSE(fs::exists(home_ / ".local"));
}

// A name the trash already holds gets a number; the record's path has the
// bytes of odd names escaped as in an address.
TEST_F(Trash, NamesTakenGetANumberAndPathsAreEscaped) {
  fs::create_directories(home_ / "outra");
  const fs::path odd = home_ / "outra" / "praia.bmp";
  WriteText(odd, "another photo");
  const fs::path spaced = home_ / "fotos" / "férias 100%.bmp";
  WriteText(spaced, "a third");
  const std::optional<TrashedFile> first = Move(photo_);
  const std::optional<TrashedFile> second = Move(odd);
  const std::optional<TrashedFile> third = Move(spaced);
  ASSERT_TRUE(first && second && third) << why_;
  EXPECT_EQ(fs::path(second->path).filename(), "praia.bmp.2");
  EXPECT_EQ(fs::path(second->record).filename(), "praia.bmp.2.trashinfo");
  EXPECT_EQ(ReadText(first->path), kPhoto);
  EXPECT_EQ(ReadText(second->path), "another photo");
  EXPECT_NE(ReadText(second->record).find("\nPath=" + odd.string() + "\n"), std::string::npos);
  EXPECT_NE(ReadText(third->record)
                .find("\nPath=" + (home_ / "fotos").string() + "/f%C3%A9rias%20100%25.bmp\n"),
            std::string::npos)
      << ReadText(third->record);
}

// Taken back, the file has its name again and the trash forgets it; a name
// taken meanwhile is never replaced.
TEST_F(Trash, PutBackRestoresTheNameOnlyWhereItIsFree) {
  const std::optional<TrashedFile> moved = Move(photo_);
  ASSERT_TRUE(moved) << why_;
  WriteText(photo_, "a new file of that name");
  std::string why;
  EXPECT_FALSE(PutBackFromTrash(*moved, why));
  EXPECT_EQ(why, FormatMessage(msg::kCannotRename, {photo_.string(), "File exists"}));
  EXPECT_EQ(ReadText(photo_), "a new file of that name");
  fs::remove(photo_);
  EXPECT_TRUE(PutBackFromTrash(*moved, why)) << why;
  ExpectKept(photo_);
  EXPECT_FALSE(fs::exists(moved->path));
  EXPECT_FALSE(fs::exists(moved->record));
}

// A trash folder that is not the user's alone is not used: the photo would
// be readable, or could be taken, by whoever else may enter it.
struct UnfitCase {
  const char* name;
  std::function<void(const fs::path& trash)> spoil;
  std::function<std::string(const fs::path& trash)> why;
};

void PrintTo(const UnfitCase& c, std::ostream* os) {
  *os << c.name;
}

class TrashUnfit : public Trash, public testing::WithParamInterface<UnfitCase> {};

TEST_P(TrashUnfit, IsNotUsedAndThePhotoStays) {
  const fs::path trash = home_ / ".local/share/Trash";
  fs::create_directories(trash.parent_path());
  GetParam().spoil(trash);
  const auto before = NamesIn(trash.parent_path());
  EXPECT_FALSE(Move(photo_));
  EXPECT_EQ(why_, GetParam().why(trash));
  ExpectKept(photo_);
  EXPECT_EQ(NamesIn(trash.parent_path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Trash, TrashUnfit,
    testing::Values(UnfitCase{"OpenToOthers",
                              [](const fs::path& t) {
                                fs::create_directory(t);
                                ::chmod(t.c_str(), 0755);
                              },
                              NotPrivate},
                    UnfitCase{"ALinkToAFolder",
                              [](const fs::path& t) {
                                fs::create_directory(t.parent_path() / "elsewhere");
                                ::chmod((t.parent_path() / "elsewhere").c_str(), 0700);
                                fs::create_directory_symlink("elsewhere", t);
                              },
                              [](const fs::path& t) { return Unusable(t, "Not a directory"); }},
                    UnfitCase{"AFile", [](const fs::path& t) { WriteText(t, ""); },
                              [](const fs::path& t) { return Unusable(t, "Not a directory"); }},
                    UnfitCase{
                        "FilesALink",
                        [](const fs::path& t) {
                          fs::create_directory(t);
                          ::chmod(t.c_str(), 0700);
                          fs::create_directory_symlink("/tmp", t / "files");
                        },
                        [](const fs::path& t) { return Unusable(t / "files", "Not a directory"); }},
                    UnfitCase{"InfoOpenToOthers",
                              [](const fs::path& t) {
                                fs::create_directories(t / "info");
                                ::chmod(t.c_str(), 0700);
                                ::chmod((t / "info").c_str(), 0777);
                              },
                              [](const fs::path& t) { return NotPrivate(t / "info"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the trash's folder cannot be made, the photo stays.
TEST_F(Trash, TrashThatCannotBeMadeKeepsThePhoto) {
  WriteText(home_ / "arquivo", "");
  ::setenv("XDG_DATA_HOME", (home_ / "arquivo/dados").c_str(), 1);
  EXPECT_FALSE(Move(photo_));
  EXPECT_EQ(why_, Unusable(home_ / "arquivo/dados", "Not a directory"));
  ExpectKept(photo_);
}

// An ordinary user whose trash may not be written (root may write
// anything, so the test runs as nobody then).
TEST_F(Trash, TrashThatMayNotBeWrittenKeepsThePhoto) {
  constexpr uid_t kNobody = 65534;
  const uid_t user = ::geteuid() == 0 ? kNobody : ::geteuid();
  const fs::path trash = home_ / ".local/share/Trash";
  fs::create_directories(trash);
  for (const fs::path& p :
       {home_, home_ / ".local", home_ / ".local/share", trash, home_ / "fotos", photo_}) {
    ASSERT_EQ(::chown(p.c_str(), user, user), 0);
  }
  ::chmod(trash.c_str(), 0500);
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(77);
    std::string why;
    const std::string said = MoveToTrash(photo_.string(), why) ? "moved" : why;
    const bool sent = ::write(channel[1], said.data(), said.size()) == ssize_t(said.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(trash.c_str(), 0700);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(said, Unusable(trash / "files", "Permission denied"));
  ExpectKept(photo_);
}

// ---- The trash of another volume -----------------------------------------------

// A volume of the test's own, mounted where the test may mount one: the
// photo is there, the home trash on another volume.
class VolumeTrash : public Trash {
 protected:
  VolumeTrash() {
    volume_ = home_ / "volume";
    fs::create_directory(volume_);
    mounted_ = ::mount("tmpfs", volume_.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
    if (!mounted_) return;
    fs::create_directories(volume_ / "fotos");
    photo_ = volume_ / "fotos" / "praia.bmp";
    WriteText(photo_, kPhoto);
  }
  ~VolumeTrash() override {
    if (mounted_) ::umount2(volume_.c_str(), MNT_DETACH);
  }
  void SetUp() override {
    if (!mounted_) GTEST_SKIP() << "no volume may be mounted here";
  }
  std::string User() const { return std::to_string(::geteuid()); }

  fs::path volume_;
  bool mounted_ = false;
};

// Without an administrator's .Trash, the volume's top gets a trash of the
// user's, and records paths from the top.
TEST_F(VolumeTrash, UsersOwnTrashAtTheTopOfTheVolume) {
  const std::optional<TrashedFile> moved = Move(photo_);
  ASSERT_TRUE(moved) << why_;
  const fs::path trash = volume_ / (".Trash-" + User());
  EXPECT_EQ(moved->path, (trash / "files/praia.bmp").string());
  EXPECT_EQ(ModeOf(trash), 0700u);
  EXPECT_NE(ReadText(moved->record).find("\nPath=fotos/praia.bmp\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(home_ / ".local"));
  EXPECT_EQ(NamesIn(volume_ / "fotos"), std::vector<std::string>{});
}

// An administrator's .Trash (sticky, open to all) holds a folder for each
// user; one that is no sticky folder is passed over.
TEST_F(VolumeTrash, AdministratorsTrashWhenSticky) {
  fs::create_directory(volume_ / ".Trash");
  ::chmod((volume_ / ".Trash").c_str(), 01777);
  std::optional<TrashedFile> moved = Move(photo_);
  ASSERT_TRUE(moved) << why_;
  EXPECT_EQ(moved->path, (volume_ / ".Trash" / User() / "files/praia.bmp").string());
  EXPECT_EQ(ModeOf(volume_ / ".Trash" / User()), 0700u);

  WriteText(photo_, kPhoto);
  ::chmod((volume_ / ".Trash").c_str(), 0777);
  moved = Move(photo_);
  ASSERT_TRUE(moved) << why_;
  EXPECT_EQ(moved->path, (volume_ / (".Trash-" + User()) / "files/praia.bmp").string());
}

// A trash folder of the user's name that another user made is not used.
TEST_F(VolumeTrash, UsersTrashMadeBySomeoneElseIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make folders of other users";
  const fs::path trash = volume_ / (".Trash-" + User());
  fs::create_directory(trash);
  ::chmod(trash.c_str(), 0700);
  ASSERT_EQ(::chown(trash.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Move(photo_));
  EXPECT_EQ(why_, NotPrivate(trash));
  ExpectKept(photo_);
}

// A volume whose top takes no new folder (read-only here; for an ordinary
// user, one whose top belongs to root): the photo stays, and nothing is made
// in the home trash, which a rename could not reach.
TEST_F(VolumeTrash, VolumeWithoutATrashKeepsThePhoto) {
  ASSERT_EQ(::mount("tmpfs", volume_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  EXPECT_FALSE(Move(photo_));
  EXPECT_EQ(why_, Unusable(volume_ / (".Trash-" + User()), "Read-only file system"));
  ExpectKept(photo_);
  EXPECT_FALSE(fs::exists(home_ / ".local"));
}

}  // namespace
}  // namespace vendrola
