// Paths of any length on Windows, whatever the machine's long-path setting:
// a photo saved, read back and coded by the companion's file calls at 300
// and 1,000 characters; and the system's own error texts.

#include <gtest/gtest.h>

#include <string>

#include "core/BitmapPicture.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/InputFile.h"
#include "core/Messages.h"
#include "core/PictureHolder.h"
#include "core/SystemWindows.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"

namespace vendrola {
namespace {
using test::TempFolder;

// A folder below `base` whose full path is about `length` characters long.
std::string LongFolder(const std::string& base, size_t length) {
  std::string folder = base;
  for (int i = 0; folder.size() + 60 < length; ++i) {
    folder.append("\\pasta-").append(std::to_string(i)).append("-").append(50, 'x');
  }
  const size_t rest = length - folder.size() - 1;
  folder.append("\\").append(rest, 'f');
  return folder;
}

class LongPaths : public ::testing::TestWithParam<size_t> {
 protected:
  TempFolder temp_;
};

TEST_P(LongPaths, APhotoGoesThereAndComesBack) {
  const std::string folder = LongFolder(FullPath(NameOf(temp_.Path())), GetParam());
  ASSERT_EQ(folder.size(), GetParam());
  ASSERT_EQ(MakeFolders(folder), 0);
  ASSERT_EQ(MakeFolders(folder), 0);  // there already
  const std::string photo = folder + "\\foto.bmp";
  ASSERT_GT(photo.size(), size_t{MAX_PATH});

  test::InfoBmp bmp;
  bmp.width = 4;
  bmp.height = 3;
  bmp.bitCount = 24;
  bmp.pixels = test::Pattern(12 * 3, 5);
  const std::vector<uint8_t> bytes = bmp.Build();
  {
    std::FILE* file = OpenFile(photo, "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
  }
  PictureHolder holder;
  holder.OpenPicture(photo);
  const std::string copy = folder + "\\cópia.bmp";
  holder.SavePicture(copy);
  PictureHolder back;
  back.OpenPicture(copy);
  EXPECT_EQ(back.AsBitmap().Width(), 4);
  EXPECT_TRUE(SameFile(photo, photo));
  EXPECT_FALSE(SameFile(photo, copy));
  // Read by the plain name in its extended form too.
  EXPECT_EQ(InputFile(ExtendedLengthName(photo)).Size(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Core, LongPaths, ::testing::Values(size_t{300}, size_t{1000}));

// The system's message for the error it gave, in the user's language: a
// missing folder is not a missing file.
TEST(SystemErrors, AreTheSystemsOwnTexts) {
  TempFolder temp;
  const std::string missingFile = NameOf(temp.Path() / "nada.bmp");
  const std::string missingFolder = NameOf(temp.Path() / "nada" / "foto.bmp");
  for (const auto& [name, error] : {std::pair{missingFile, DWORD{ERROR_FILE_NOT_FOUND}},
                                    std::pair{missingFolder, DWORD{ERROR_PATH_NOT_FOUND}}}) {
    try {
      InputFile file(name);
      ADD_FAILURE() << name << " opened";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                FormatMessage(msg::kCannotOpenFile, {FullPath(name), WindowsErrorText(error)}));
    }
  }
  EXPECT_EQ(SystemErrorText(ENOSPC), WindowsErrorText(ERROR_DISK_FULL));
  EXPECT_NE(SystemErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace vendrola
