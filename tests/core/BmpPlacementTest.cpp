// Where the pixel array of a file is taken from, when the file header's
// offset field and the colour table disagree: one table of small built
// files and of the hand-made files in tests/data/hostile.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/Messages.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"

namespace vendrola {
namespace {

using test::InfoBmp;
using test::MessageOf;
using test::Pattern;

std::vector<uint8_t> Hostile(const std::string& name) {
  return test::ReadBytes(std::string(VENDROLA_TESTDATA) + "/hostile/" + name);
}

// An 8-bit 3 x 2 picture (8 pixel bytes) with `entries` colours (`declared`
// in its header) and the offset field set to `offset`; `pixels` bytes of
// Pattern follow the table after `gap` bytes.
std::vector<uint8_t> Pal8(uint32_t entries, uint32_t offset, size_t gap = 0, size_t pixels = 8,
                          uint32_t declared = 0) {
  InfoBmp b{.width = 3, .height = 2, .bitCount = 8, .coloursUsed = declared ? declared : entries};
  for (uint32_t i = 0; i < entries; ++i) b.table.push_back(i * 0x010101);
  b.pixels = Pattern(pixels);
  b.offset = 14 + 40 + 4 * entries + static_cast<int64_t>(gap);
  std::vector<uint8_t> file = b.Build();
  file[10] = static_cast<uint8_t>(offset);  // the offset field, below 256 here
  file[11] = static_cast<uint8_t>(offset >> 8);
  return file;
}

struct Placement {
  const char* name;
  std::vector<uint8_t> file;
  std::string_view message;  // empty: the picture loads
  size_t pixelsAt = 0;       // where its pixel array starts in the file
  size_t tableEntries = 0;
};

class PixelArrayPlacement : public testing::TestWithParam<Placement> {};

TEST_P(PixelArrayPlacement, IsTheOffsetOnlyWhereItLosesNothing) {
  const Placement& row = GetParam();
  BitmapPicture picture;
  if (!row.message.empty()) {
    EXPECT_EQ(MessageOf([&] { picture.LoadFromBytes(row.file); }), row.message);
    return;
  }
  ASSERT_EQ(MessageOf([&] { picture.LoadFromBytes(row.file); }), "(no error)");
  EXPECT_EQ(picture.ColourTable().size(), row.tableEntries);
  // The array's bytes as far as the file has them, then zeros.
  std::vector<uint8_t> expected(row.file.begin() + static_cast<ptrdiff_t>(row.pixelsAt),
                                row.file.end());
  expected.resize(picture.Pixels().size(), 0);
  EXPECT_EQ(std::vector<uint8_t>(picture.Pixels().begin(), picture.Pixels().end()), expected);
}

// The hostile files hold an 8 x 8 8-bit picture after a full 256-entry table
// (pixels at 1078), or a 5 x 3 24-bit one right after the headers (at 54).
// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, PixelArrayPlacement, testing::Values(
    Placement{"gap_before_pixels_ending_the_file", Pal8(2, 82, 20), {}, 82, 2},
    Placement{"gap_with_pixels_cut_short",        Pal8(2, 82, 20, 5), {}, 62, 2},
    Placement{"offset_in_table_ending_the_file",  Pal8(2, 62, 0, 8, 4), {}, 62, 2},
    Placement{"offset_inside_table",              Pal8(4, 62), {}, 70, 4},
    Placement{"offset_inside_the_headers",        Pal8(2, 40), {}, 62, 2},
    Placement{"offset_past_the_end",              Pal8(2, 200), {}, 62, 2},
    Placement{"no_pixels_at_all",                 Pal8(2, 62, 0, 0), {}, 62, 2},
    Placement{"table_cut_short",                  Pal8(2, 200, 0, 0, 4), msg::kStreamReadError},
    Placement{"b63_offset_54_full_palette",       Hostile("b63_off54_8bit.bmp"), {}, 1078, 256},
    Placement{"b14_offset_inside_palette",        Hostile("b14_off_in_table.bmp"), {}, 1078, 256},
    Placement{"b16_offset_at_end_of_file",        Hostile("b16_off_eof.bmp"), {}, 1078, 256},
    Placement{"b64_offset_two_bytes_late",        Hostile("b64_off_plus2_24.bmp"), {}, 54, 0},
    Placement{"b62_no_colour_table",              Hostile("b62_8bit_no_table.bmp"), msg::kStreamReadError},
    Placement{"b45_core_table_cut_short",         Hostile("b45_core_8_short_table.bmp"), msg::kStreamReadError}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace vendrola
