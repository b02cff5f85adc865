// Every file of the BMP Suite gives the outcome its manifest row names, and
// every loadable one survives save and reload unchanged.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/Error.h"

namespace vendrola {
namespace {

const std::string kSuite = std::string(VENDROLA_TESTDATA) + "/bmpsuite/";

struct SuiteRow {
  std::string file;
  int width = 0, height = 0, bitCount = 0;
  std::string pixelOffset, tableEntries, expected;
};

std::vector<SuiteRow> ReadManifest() {
  std::vector<SuiteRow> rows;
  std::ifstream in(kSuite + "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) f.push_back(cell);
    if (f.size() < 12) continue;
    SuiteRow row;
    row.file = f[0];
    row.width = std::stoi(f[3]);
    row.height = std::stoi(f[4]);
    row.bitCount = std::stoi(f[5]);
    row.pixelOffset = f[9];
    row.tableEntries = f[10];
    row.expected = f[11];
    rows.push_back(row);
  }
  return rows;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BmpSuite : public testing::TestWithParam<SuiteRow> {};

// Read from the file, as the program does: the reader may take over the
// file's own buffer for the pixels.
TEST_P(BmpSuite, GivesTheManifestOutcome) {
  const SuiteRow& row = GetParam();
  const std::vector<uint8_t> file = ReadFile(kSuite + row.file);
  ASSERT_FALSE(file.empty()) << row.file;

  BitmapPicture picture;
  if (row.expected == "refused") {
    EXPECT_THROW(picture.OpenBmp(kSuite + row.file), Error);
    return;
  }
  if (row.expected != "load") {
    try {
      picture.OpenBmp(kSuite + row.file);
      FAIL() << "loaded, expected: " << row.expected;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), row.expected);
    }
    return;
  }

  ASSERT_NO_THROW(picture.OpenBmp(kSuite + row.file));
  EXPECT_EQ(picture.Width(), row.width);
  EXPECT_EQ(picture.Height(), std::abs(row.height));
  EXPECT_EQ(picture.TopDown(), row.height < 0);
  EXPECT_EQ(picture.Header().bitCount, row.bitCount);
  EXPECT_EQ(picture.ColourTable().size(), std::stoul(row.tableEntries));

  // Uncompressed pixels come from the manifest's offset, as far as present.
  if (!picture.HoldsFileImage()) {
    const size_t offset = std::stoul(row.pixelOffset);
    const size_t present = std::min(picture.Pixels().size(), file.size() - offset);
    EXPECT_TRUE(std::equal(file.begin() + offset, file.begin() + offset + present,
                           picture.Pixels().begin()));
    EXPECT_TRUE(std::all_of(picture.Pixels().begin() + present, picture.Pixels().end(),
                            [](uint8_t b) { return b == 0; }));
  } else {
    // A run-length coded file goes back unchanged while untouched.
    EXPECT_EQ(picture.SaveToBytes(), file);
  }

  // Save and reload, after a row access so that run-length files are
  // written uncompressed too.
  picture.RowStart(0);
  BitmapPicture reloaded;
  reloaded.LoadFromBytes(picture.SaveToBytes());
  EXPECT_EQ(reloaded.Width(), picture.Width());
  EXPECT_EQ(reloaded.Header().height, picture.Header().height);
  EXPECT_EQ(reloaded.Header().bitCount, picture.Header().bitCount);
  EXPECT_EQ(reloaded.Header().headerKind, picture.Header().headerKind);
  EXPECT_EQ(reloaded.Header().xPelsPerMeter, picture.Header().xPelsPerMeter);
  EXPECT_TRUE(std::equal(picture.Pixels().begin(), picture.Pixels().end(),
                         reloaded.Pixels().begin(), reloaded.Pixels().end()));
  // A core-header picture writes a full table; the kept entries come first.
  ASSERT_GE(reloaded.ColourTable().size(), picture.ColourTable().size());
  EXPECT_TRUE(std::equal(picture.ColourTable().begin(), picture.ColourTable().end(),
                         reloaded.ColourTable().begin()));
}

INSTANTIATE_TEST_SUITE_P(Manifest, BmpSuite, testing::ValuesIn(ReadManifest()),
                         [](const testing::TestParamInfo<SuiteRow>& info) {
                           std::string name = info.param.file;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// A manifest that cannot be read would otherwise pass with no cases at all.
TEST(BmpSuiteManifest, IsReadable) {
  EXPECT_FALSE(ReadManifest().empty());
}

}  // namespace
}  // namespace vendrola
