// File names as the system's calls take them: long paths in their
// extended-length form, on any system, as a table of names.

#include <gtest/gtest.h>

#include <string>

#include "core/FileNames.h"

namespace vendrola {
namespace {

struct LongNameCase {
  const char* label;
  std::string fullPath;
  std::string systemName;
};

void PrintTo(const LongNameCase& c, std::ostream* os) {
  *os << c.label;
}

// A full path of `length` characters below C:\, in folders of 50.
std::string DrivePath(size_t length, const std::string& root = "C:\\") {
  std::string path = root;
  while (path.size() < length) path += path.size() % 51 == 50 ? '\\' : 'a';
  return path;
}

const std::string kAtLimit = DrivePath(kMaxPlainPathLength);
const std::string kPastLimit = DrivePath(kMaxPlainPathLength + 1);
const std::string kLong = DrivePath(1000);
// "\\?\" and "\\?\UNC\" before a name (GCC 12 misreads a literal added
// before a string as an overlapping copy).
std::string Extended(const std::string& name) {
  return std::string("\\\\?\\").append(name);
}
const std::string kLowerCaseDrive = std::string("c").append(kLong.substr(1));
const std::string kShare = DrivePath(300, "\\\\servidor\\fotos\\");
// 200 characters of two bytes each in UTF-8, one unit each in UTF-16.
const std::string kAccented = [] {
  std::string path = "C:\\";
  for (int i = 0; i < 200; ++i) path += "é";
  return path;
}();
// 130 characters beyond the basic plane: two UTF-16 units each.
const std::string kAstral = [] {
  std::string path = "C:\\";
  for (int i = 0; i < 130; ++i) path += "\U0001F4F7";
  return path;
}();

class ExtendedLength : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(ExtendedLength, GivesTheNameTheSystemTakes) {
  EXPECT_EQ(ExtendedLengthName(GetParam().fullPath), GetParam().systemName);
}

INSTANTIATE_TEST_SUITE_P(
    Core, ExtendedLength,
    ::testing::Values(LongNameCase{"short", "C:\\fotos\\a.bmp", "C:\\fotos\\a.bmp"},
                      LongNameCase{"at_the_limit", kAtLimit, kAtLimit},
                      LongNameCase{"past_the_limit", kPastLimit, Extended(kPastLimit)},
                      LongNameCase{"long", kLong, Extended(kLong)},
                      LongNameCase{"lower_case_drive", kLowerCaseDrive, Extended(kLowerCaseDrive)},
                      LongNameCase{"network_share", kShare,
                                   Extended(std::string("UNC\\").append(kShare.substr(2)))},
                      LongNameCase{"already_extended", Extended(kLong), Extended(kLong)},
                      LongNameCase{"device", std::string("\\\\.\\").append(kLong),
                                   std::string("\\\\.\\").append(kLong)},
                      LongNameCase{"counted_in_utf16_units_short", kAccented, kAccented},
                      LongNameCase{"counted_in_utf16_units_long", kAstral, Extended(kAstral)},
                      LongNameCase{"no_drive", std::string("/").append(kLong),
                                   std::string("/").append(kLong)}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vendrola
