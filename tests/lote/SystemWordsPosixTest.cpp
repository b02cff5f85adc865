// The companion's words on POSIX systems: breaks are named as the signals
// they are, and "/?" is a name like any other.

#include <gtest/gtest.h>

#include <csignal>

#include "app/lote/ExitStatus.h"
#include "app/lote/LoteTexts.h"
#include "app/lote/SystemWords.h"
#include "tests/lote/LoteFixtures.h"
#include "tests/lote/SystemWordsTestSupport.h"

namespace vendrola::lote {
namespace {
using namespace test;

TEST(SystemWords, AnInterruptedBatchNamesTheSignal) {
  EXPECT_EQ(system_words::Interrupted(SIGINT), "Interrompido por SIGINT.");
  EXPECT_EQ(system_words::Interrupted(SIGTERM), "Interrompido por SIGTERM.");
  EXPECT_EQ(system_words::Interrupted(SIGHUP), "Interrompido por SIGHUP.");
}

// A shell reports a program that a signal ended as 128 plus the signal.
TEST(SystemWords, TheHelpGivesTheStatusAShellReports) {
  const std::string help = HelpText();
  EXPECT_NE(help.find("Interrompido (Ctrl+C, SIGTERM, SIGHUP)"), std::string::npos);
  EXPECT_NE(help.find("(" + std::to_string(128 + SIGINT) + " para Ctrl+C)"), std::string::npos);
}

TEST(SystemWords, SlashQuestionMarkIsNoHelp) {
  const WordsOutcome outcome = RunWithoutConsole({"/?"});
  EXPECT_EQ(outcome.status, kExitNothingDone);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, Line("Comando desconhecido: /?") + Line(txt::kSeeHelp));
}

}  // namespace
}  // namespace vendrola::lote
