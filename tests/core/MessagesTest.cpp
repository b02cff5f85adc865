// How messages show a name that holds control characters: escaped, so that
// no part of a name can pass for a line of the program's own.

#include <gtest/gtest.h>

#include <string>

#include "core/Messages.h"

namespace vendrola {
namespace {

struct ShownCase {
  const char* name;
  std::string given;
  std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

class ShownNames : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownNames, EscapeControlCharactersOnly) {
  EXPECT_EQ(ShownName(GetParam().given), GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Messages, ShownNames,
    ::testing::Values(
        ShownCase{"Plain",          "/fotos/praia.bmp",           "/fotos/praia.bmp"},
        ShownCase{"Empty",          "",                           ""},
        ShownCase{"Accents",        "/fotos/férias à beira.bmp",  "/fotos/férias à beira.bmp"},
        ShownCase{"WindowsPath",    "C:\\fotos\\praia.bmp",       "C:\\fotos\\praia.bmp"},
        ShownCase{"Newline",        "a\nvendrola-lote: b.bmp",    "a\\nvendrola-lote: b.bmp"},
        ShownCase{"EachLetter",     "\a\b\t\n\v\f\r",             "\\a\\b\\t\\n\\v\\f\\r"},
        ShownCase{"Escape",         "x\x1B[2Jy.bmp",              "x\\033[2Jy.bmp"},
        ShownCase{"NulAndDelete",   std::string("a\0b\x7F", 4),   "a\\000b\\177"},
        ShownCase{"C1Controls",     "a\xC2\x85" "b\xC2\x9B" "2J",  "a\\302\\205b\\302\\2332J"},
        ShownCase{"AfterC1",        "\xC2\xA0\xC2\x9F",           "\xC2\xA0\\302\\237"},
        ShownCase{"CutAtTheEnd",    "a\xC2",                      "a\xC2"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace vendrola
