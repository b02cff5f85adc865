// The picture holder: its table of kinds, opening by extension, and handing
// out its graphic as a bitmap picture.

#include <gtest/gtest.h>

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/PictureHolder.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"

namespace vendrola {
namespace {

// Fixture whose changes_ counts every OnChange call, so each test can assert exactly how many
// times the held picture was replaced.
class PictureHolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The hook is set before any open, so changes_ starts at 0 and counts every replacement that
    // follows.
    holder_.OnChange = [this] { ++changes_; };
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return folder_.Write(name, bytes);
  }
  std::vector<uint8_t> Read(const std::string& path) { return test::TempFolder::Read(path); }
  std::string OpenError(const std::string& path) {
    // Yields the text of whatever OpenPicture throws, as test::MessageOf reports it, so cases can
    // compare messages directly.
    return test::MessageOf([&] { holder_.OpenPicture(path); });
  }
  static std::vector<uint8_t> SmallBmp() {
    test::InfoBmp b{.width = 2, .height = 2, .pixels = test::Pattern(16)};
    return b.Build();
  }

  test::TempFolder folder_;
  PictureHolder holder_;
  int changes_ = 0;
};

TEST_F(PictureHolderTest, TableStartsWithTheBuiltInKinds) {
  const auto& kinds = PictureHolder::GraphicKinds();
  // Only the first four entries are checked: the table may list further kinds after the built-in
  // ones.
  ASSERT_GE(kinds.size(), 4u);
  const char* expected[][2] = {
      {"wmf", "Metafiles"}, {"emf", "Enhanced Metafiles"}, {"ico", "Icons"}, {"bmp", "Bitmaps"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(kinds[i].extension, expected[i][0]);
    EXPECT_EQ(kinds[i].description, expected[i][1]);
  }
}

TEST_F(PictureHolderTest, OpensByExtensionIgnoringCase) {
  // The upper-case ".BMP" still opens as a bitmap, so the extension is matched ignoring case, and
  // one open gives exactly one change.
  const std::string path = Write("photo.BMP", SmallBmp());
  holder_.OpenPicture(path);
  EXPECT_EQ(changes_, 1);
  ASSERT_NE(dynamic_cast<BitmapPicture*>(holder_.GetGraphic()), nullptr);
  EXPECT_EQ(holder_.GetGraphic()->Width(), 2);
}

TEST_F(PictureHolderTest, UnknownExtensionIsNamedBeforeTheFileIsTouched) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"photo", "Unknown picture file extension (.)"},
      {"photo.xyz", "Unknown picture file extension (.xyz)"},
      {"photo.TIFF", "Unknown picture file extension (.TIFF)"},
      {"dir.bmp/photo", "Unknown picture file extension (.)"},
  };
  // None of these files exists, yet each message names the extension, not a failed open, so the
  // check comes first; "dir.bmp/photo" gives "(.)" because a dot in a folder name is not the
  // file's extension.
  for (const auto& c : cases) {
    EXPECT_EQ(OpenError(folder_.Path(c.name)), c.message) << c.name;
  }
  EXPECT_EQ(changes_, 0);
}

TEST_F(PictureHolderTest, FailedOpenKeepsTheHeldPicture) {
  holder_.OpenPicture(Write("good.bmp", SmallBmp()));
  Graphic* held = holder_.GetGraphic();
  // Three bytes cut the bitmap short, so reading fails with a stream error; a missing file's
  // message is only checked to start with "Cannot open file \"".
  EXPECT_EQ(OpenError(Write("bad.bmp", {'B', 'M', 1})), "Stream read error");
  EXPECT_EQ(OpenError(folder_.Path("missing.bmp")).rfind("Cannot open file \"", 0), 0u);
  // Neither failure replaces the held graphic or fires OnChange: changes_ stays at 1 from the good
  // open.
  EXPECT_EQ(holder_.GetGraphic(), held);
  EXPECT_EQ(changes_, 1);
}

TEST_F(PictureHolderTest, AsBitmapReplacesAnotherKindByAnEmptyBitmap) {
  const std::vector<uint8_t> icon{0, 0, 1, 0, 1, 0, 42};
  holder_.OpenPicture(Write("a.ico", icon));
  holder_.SavePicture(folder_.Path("copy.ico"));
  EXPECT_EQ(Read(folder_.Path("copy.ico")), icon);

  // On an icon holder, AsBitmap swaps in an empty bitmap and fires OnChange (changes_ 1 to 2); a
  // second call returns that same bitmap with no change.
  BitmapPicture& bitmap = holder_.AsBitmap();
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(&holder_.AsBitmap(), &bitmap);  // already a bitmap: kept
  EXPECT_EQ(changes_, 2);
  // An empty bitmap still creates its file, with zero bytes, unlike holding no graphic at all.
  holder_.SavePicture(folder_.Path("empty.bmp"));
  EXPECT_TRUE(Read(folder_.Path("empty.bmp")).empty());
  EXPECT_TRUE(std::filesystem::exists(folder_.Path("empty.bmp")));
}

TEST_F(PictureHolderTest, NoGraphicWritesNoFile) {
  holder_.SavePicture(folder_.Path("nothing.bmp"));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("nothing.bmp")));
}

TEST(FileNames, ExtensionRules) {
  const struct {
    const char* name;
    const char* ext;
    const char* asBmp;
  } cases[] = {
      {"C:\\fotos\\praia.jpeg", ".jpeg", "C:\\fotos\\praia.bmp"},
      {"C:\\fotos.old\\praia", "", "C:\\fotos.old\\praia.bmp"},
      {"/home/ana/fotos.old/praia", "", "/home/ana/fotos.old/praia.bmp"},
      {"/home/ana/praia.tar.jpg", ".jpg", "/home/ana/praia.tar.bmp"},
      {"C:praia", "", "C:praia.bmp"},
      {"praia.", ".", "praia.bmp"},
      {".jpg", ".jpg", ".bmp"},
  };
  // The extension runs from the last dot after the last '\\', '/' or ':', so
  // "C:\\fotos.old\\praia" has none and ChangeFileExt appends ".bmp", while "praia." gives "." and
  // ".jpg" is all extension.
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(ChangeFileExt(c.name, ".bmp"), c.asBmp) << c.name;
  }
}

}  // namespace
}  // namespace vendrola
