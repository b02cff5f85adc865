// How messages show a name that holds control characters: escaped, so that
// no part of a name can pass for a line of the program's own.

#include <gtest/gtest.h>

#include <string>

#include "core/Messages.h"
#include "core/SafeSave.h"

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

// What the start says of an interrupted save: a target or a kept copy whose
// name holds a line end cannot make a second line that passes for another
// message of the program's.
const std::string kTarget = "/fotos/a.bmp\nA gravação de \"/fotos/b.bmp\" foi interrompida";
const std::string kShownTarget = "/fotos/a.bmp\\nA gravação de \"/fotos/b.bmp\" foi interrompida";
const std::string kCopy = "/estado/anterior\x1B[2J.bmp";
const std::string kShownCopy = "/estado/anterior\\033[2J.bmp";

struct InterruptedCase {
  const char* name;
  InterruptedSave::Outcome outcome;
  std::string shown;
};

void PrintTo(const InterruptedCase& c, std::ostream* os) {
  *os << c.name;
}

class InterruptedSaveNames : public ::testing::TestWithParam<InterruptedCase> {};

TEST_P(InterruptedSaveNames, AreShownEscaped) {
  InterruptedSave save;
  save.outcome = GetParam().outcome;
  save.target = kTarget;
  save.copy = kCopy;
  save.why = "Disk full";
  EXPECT_EQ(InterruptedSaveText(save), GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Messages, InterruptedSaveNames,
    ::testing::Values(
        InterruptedCase{"Restored", InterruptedSave::Outcome::Restored,
                        FormatMessage(msg::kSaveRestored, {kShownTarget})},
        InterruptedCase{"TargetGone", InterruptedSave::Outcome::TargetGone,
                        FormatMessage(msg::kSaveCopyKept, {kShownTarget, kShownCopy})},
        InterruptedCase{"TargetChanged", InterruptedSave::Outcome::TargetChanged,
                        FormatMessage(msg::kSaveTargetChanged, {kShownTarget, kShownCopy})},
        InterruptedCase{"NotRestored", InterruptedSave::Outcome::NotRestored,
                        FormatMessage(msg::kSaveNotRestored, {kShownTarget, "Disk full", kShownCopy})}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace vendrola
