// ToTrueColour of every good BMP Suite file shows the same colours as Qt's
// own BMP reader, an independent decoder, wherever Qt reads the file.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "core/BitmapPicture.h"

namespace vendrola {
namespace {

class GoodSuiteFile : public testing::TestWithParam<std::string> {};

TEST_P(GoodSuiteFile, ShowsWhatQtShows) {
  const std::string path = GetParam();
  const QImage qt = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  if (qt.isNull()) GTEST_SKIP() << "Qt does not read " << path;

  BitmapPicture picture;
  picture.OpenBmp(path);
  picture.ToTrueColour();
  ASSERT_EQ(picture.Width(), qt.width());
  ASSERT_EQ(picture.Height(), qt.height());
  int mismatches = 0;
  for (int y = 0; y < qt.height(); ++y) {
    const uint8_t* row = picture.ConstRow(y);
    for (int x = 0; x < qt.width(); ++x) {
      const QRgb expected = qt.pixel(x, y);
      const int db = std::abs(row[3 * x] - qBlue(expected));
      const int dg = std::abs(row[3 * x + 1] - qGreen(expected));
      const int dr = std::abs(row[3 * x + 2] - qRed(expected));
      // Qt widens 5- and 6-bit channels by shifting (31 gives 248), we scale
      // them to the full range (31 gives 255): allow that much.
      if (std::max({db, dg, dr}) > 8 && ++mismatches <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " ours " << int(row[3 * x + 2]) << ","
                      << int(row[3 * x + 1]) << "," << int(row[3 * x]) << " Qt " << qRed(expected)
                      << "," << qGreen(expected) << "," << qBlue(expected);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

std::vector<std::string> GoodFiles() {
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VENDROLA_TESTDATA) + "/bmpsuite/g")) {
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, GoodSuiteFile, testing::ValuesIn(GoodFiles()),
                         [](const auto& info) {
                           std::string name = std::filesystem::path(info.param).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vendrola
