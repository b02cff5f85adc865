// What a batch that a signal ends says, whatever stage each of its files is
// at: the report is exact when several files are at work at once.

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "app/lote/BatchReport.h"
#include "app/lote/LoteTexts.h"
#include "app/lote/SystemWords.h"
#include "core/Messages.h"
#include "tests/lote/LoteFixtures.h"

namespace vendrola::lote {
namespace {
using test::Line;

// Each file's stage, one letter a file: waiting (-), at work (w), done (d),
// failed (f). A file at work writes "<name>.out".
struct InterruptionCase {
  const char* name;
  std::string stages;
  StoppedSaves stopped;
  std::string said;  // what the report says, from the first line on
};

void PrintTo(const InterruptionCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<std::string> kFiles = {"a.bmp", "b.bmp", "c.bmp"};

std::string Counts(const std::string& done, const std::string& failed) {
  return Line(system_words::Interrupted(SIGTERM)) +
         Line(FormatMessage(txt::kInterruptedCounts, {done, "3", failed}));
}

std::string Abandoned(const std::string& target) {
  return Line(target + ": " + std::string(txt::kSaveAbandoned));
}

std::string NotDoneFrom(const std::string& count, const std::string& file) {
  return Line(FormatMessage(txt::kNotDone, {count, file}));
}

std::string NotDoneNamed(const std::vector<std::string>& files) {
  std::string lines = Line(FormatMessage(txt::kNotDoneNamed, {std::to_string(files.size())}));
  for (const std::string& file : files) lines += Line(file + ": " + std::string(txt::kNotDoneFile));
  return lines;
}

class InterruptedBatches : public ::testing::TestWithParam<InterruptionCase> {};

TEST_P(InterruptedBatches, SayExactlyWhatIsDone) {
  const InterruptionCase& c = GetParam();
  // The report keeps its lock once it has spoken, as the process ends then;
  // here the report is kept, never destroyed, until the tests end.
  static auto* const kept = new std::vector<const BatchReport*>;
  std::ostringstream err;
  auto* const report = new BatchReport(kFiles, err, false);
  kept->push_back(report);
  for (size_t i = 0; i < kFiles.size(); ++i) {
    if (c.stages[i] == '-') continue;
    report->Started(i);
    report->Targets(i, kFiles[i] + ".out");
  }
  for (size_t i = 0; i < kFiles.size(); ++i) {
    if (c.stages[i] == 'd') report->Finished(i, std::nullopt);
    if (c.stages[i] == 'f') report->Finished(i, "falhou");
  }
  report->Interrupted(SIGTERM, c.stopped);
  EXPECT_EQ(err.str(), c.said);
}

INSTANTIATE_TEST_SUITE_P(
    Lote, InterruptedBatches,
    ::testing::Values(
        InterruptionCase{"TheRestFromTheFileAtWork",
                         "dw-",
                         {{"b.bmp.out"}, {}},
                         Counts("1", "0") + Abandoned("b.bmp.out") + NotDoneFrom("2", "b.bmp")},
        InterruptionCase{"DoneAfterOneAtWork",
                         "wdw",
                         {{"c.bmp.out", "a.bmp.out"}, {}},
                         Counts("1", "0") + Abandoned("a.bmp.out") + Abandoned("c.bmp.out") +
                             NotDoneNamed({"a.bmp", "c.bmp"})},
        // Its output was in place just before the saves stopped.
        InterruptionCase{"SavedJustBeforeTheStop",
                         "wwd",
                         {{}, {"a.bmp.out"}},
                         Counts("2", "0") + NotDoneNamed({"b.bmp"})},
        InterruptionCase{"SavedFileAtWorkLast",
                         "dw-",
                         {{}, {"x.bmp.out", "b.bmp.out"}},
                         Counts("2", "0") + NotDoneFrom("1", "c.bmp")},
        // A failure finished behind a file at work is said before the report->
        InterruptionCase{"FailureBehindOneAtWork",
                         "wfd",
                         {{}, {}},
                         Line("b.bmp: falhou") + Counts("1", "1") + NotDoneNamed({"a.bmp"})},
        InterruptionCase{"AllFinished", "dfd", {{}, {}}, Line("b.bmp: falhou") + Counts("2", "1")}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColumnsCase {
  const char* name;
  std::string text;
  size_t columns;
};

void PrintTo(const ColumnsCase& c, std::ostream* os) {
  *os << c.name;
}

class DisplayColumnsOf : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(DisplayColumnsOf, CountsWhatATerminalShows) {
  EXPECT_EQ(DisplayColumns(GetParam().text), GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(
    Lote, DisplayColumnsOf,
    ::testing::Values(
        ColumnsCase{"ascii", "[4/4] foto.bmp", 14}, ColumnsCase{"accents", "ação.bmp", 8},
        ColumnsCase{"combining_accent", "a\u0301gua", 4}, ColumnsCase{"cjk", "写真.bmp", 8},
        ColumnsCase{"hangul", "사진", 4}, ColumnsCase{"full_width", "\uFF21\uFF22", 4},
        ColumnsCase{"emoji", "\U0001F4F7.bmp", 6},
        ColumnsCase{"cut_character", std::string("ab\xE5\x86", 4), 4}, ColumnsCase{"empty", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vendrola::lote
