// What becomes of a converted source on every system: the trash takes it
// whole or not at all, and a file that must make room where there is no
// trash gets a free name beside it, never one that is taken.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/Trash.h"
#include "tests/support/TestFiles.h"

namespace vendrola {
namespace {
namespace fs = std::filesystem;
using test::NamesIn;
using test::ReadText;
using test::WriteText;

// On POSIX systems the trash of the test's files is one of the test's own,
// on their volume; Windows has its one Recycle Bin.
class TrashEverywhere : public testing::Test {
 protected:
  TrashEverywhere() { test::SetEnvironment("XDG_DATA_HOME", data_.Path("dados")); }
  ~TrashEverywhere() override { test::SetEnvironment("XDG_DATA_HOME", ""); }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  test::TempFolder folder_;
  test::TempFolder data_;
};

// The trash takes the file whole, or leaves it where it was with a reason;
// it never deletes it. Taken back, it has its name again.
TEST_F(TrashEverywhere, TakesTheFileWholeOrLeavesIt) {
  WriteText(Path("praia.bmp"), "the photo");
  std::string why;
  const std::optional<TrashedFile> moved = MoveToTrash(Path("praia.bmp"), why);
  if (!moved) {
    EXPECT_NE(why, "");
    EXPECT_EQ(ReadText(Path("praia.bmp")), "the photo");
    GTEST_SKIP() << "no trash takes the test's files here: " << why;
  }
  EXPECT_FALSE(fs::exists(PathOf(Path("praia.bmp"))));
  EXPECT_EQ(ReadText(moved->path), "the photo");
  EXPECT_TRUE(PutBackFromTrash(*moved, why)) << why;
  EXPECT_EQ(ReadText(Path("praia.bmp")), "the photo");
  EXPECT_FALSE(fs::exists(PathOf(moved->path)));
  EXPECT_EQ(NamesIn(folder_.Path()), std::vector<std::string>{"praia.bmp"});
}

struct BesideCase {
  const char* name;
  std::string file;
  std::vector<std::string> taken;
  std::string extension;
  std::string renamed;
};

void PrintTo(const BesideCase& c, std::ostream* os) {
  *os << c.name;
}

class RenamingBeside : public TrashEverywhere, public testing::WithParamInterface<BesideCase> {};

TEST_P(RenamingBeside, TakesTheFirstFreeName) {
  const BesideCase& c = GetParam();
  WriteText(Path(c.file), "the JPEG photo");
  for (const std::string& name : c.taken) WriteText(Path(name), name);
  std::string why;
  const std::optional<std::string> renamed = RenameBeside(Path(c.file), c.extension, why);
  ASSERT_TRUE(renamed) << why;
  EXPECT_EQ(*renamed, Path(c.renamed));
  EXPECT_EQ(ReadText(*renamed), "the JPEG photo");
  EXPECT_FALSE(fs::exists(PathOf(Path(c.file))));
  for (const std::string& name : c.taken) EXPECT_EQ(ReadText(Path(name)), name);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Trash, RenamingBeside, testing::Values(
    BesideCase{"OwnKindsExtension", "x.bmp", {},                        ".jpg", "x.jpg"},
    BesideCase{"NoExtension",       "x",     {},                        ".bmp", "x.bmp"},
    BesideCase{"NameTaken",         "x.bmp", {"x.jpg"},                 ".jpg", "x (2).jpg"},
    BesideCase{"SeveralTaken",      "x.jpg", {"x.bmp", "x (2).bmp"},    ".bmp", "x (3).bmp"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TrashEverywhere, RenamingNeverReplaces) {
  WriteText(Path("a.bmp"), "a");
  WriteText(Path("b.bmp"), "b");
  std::string why;
  EXPECT_FALSE(RenameWithoutReplacing(Path("a.bmp"), Path("b.bmp"), why));
  EXPECT_EQ(why, FormatMessage(msg::kCannotRename, {Path("b.bmp"), SystemErrorText(EEXIST)}));
  EXPECT_EQ(ReadText(Path("a.bmp")), "a");
  EXPECT_EQ(ReadText(Path("b.bmp")), "b");
}

}  // namespace
}  // namespace vendrola
