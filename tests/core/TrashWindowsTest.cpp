// The Recycle Bin on Windows when it does not take a converted source: the
// file stays where it was, whole, and the reason names the Recycle Bin.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/SystemWindows.h"
#include "core/Trash.h"
#include "tests/support/TestFiles.h"

namespace vendrola {
namespace {
using test::NamesIn;
using test::ReadText;
using test::WriteText;

// Another program holds the photo open and lets nobody delete it (a viewer,
// a backup at work): the shell cannot move it, so the Recycle Bin refuses
// it, and it is neither deleted nor copied anywhere beside it.
TEST(RecycleBin, FileItCannotTakeStaysWhole) {
  test::TempFolder folder;
  const std::string photo = folder.Path("praia.bmp");
  WriteText(photo, "the photo");
  const HANDLE held = CreateFileW(SystemName(photo).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string why;
  const std::optional<TrashedFile> moved = MoveToTrash(photo, why);
  CloseHandle(held);
  EXPECT_FALSE(moved) << moved->path;
  EXPECT_TRUE(why.starts_with("a Lixeira não aceitou o arquivo (erro 0x")) << why;
  EXPECT_TRUE(why.ends_with(")")) << why;
  EXPECT_EQ(ReadText(photo), "the photo");
  EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"praia.bmp"});
}

}  // namespace
}  // namespace vendrola
