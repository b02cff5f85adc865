// The companion's words on Windows: a break is told as the user made it,
// the help gives the status the program really ends with, and "/?" asks
// for the help.

#include <gtest/gtest.h>

#include <csignal>

#include "app/lote/ExitStatus.h"
#include "app/lote/LoteTexts.h"
#include "app/lote/SystemWords.h"
#include "core/SystemWindows.h"
#include "tests/lote/SystemWordsTestSupport.h"

namespace vendrola::lote {
namespace {
using namespace test;

// The console's Ctrl+C, Ctrl+Break and closing, as the console layer
// reports them.
TEST(SystemWords, AnInterruptedBatchSaysWhatTheUserDid) {
  EXPECT_EQ(system_words::Interrupted(SIGINT), "Interrompido pelo Ctrl+C.");
  EXPECT_EQ(system_words::Interrupted(SIGBREAK), "Interrompido pelo Ctrl+Break.");
  EXPECT_EQ(system_words::Interrupted(SIGTERM), "Interrompido: a janela do console foi fechada.");
}

// The console layer ends the program with STATUS_CONTROL_C_EXIT, which cmd
// and PowerShell show as a negative number.
TEST(SystemWords, TheHelpGivesTheStatusTheProgramEndsWith) {
  const std::string help = HelpText();
  EXPECT_NE(help.find("0xC000013A (" + std::to_string(static_cast<int>(STATUS_CONTROL_C_EXIT)) +
                      " em %ERRORLEVEL% e $LASTEXITCODE)"),
            std::string::npos);
  EXPECT_EQ(help.find("SIG"), std::string::npos);
}

TEST(SystemWords, SlashQuestionMarkShowsTheHelp) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"/?"}, {"codificar", "/?"}}) {
    const WordsOutcome outcome = RunWithoutConsole(args);
    EXPECT_EQ(outcome.status, kExitOk);
    EXPECT_EQ(outcome.out, HelpText());
    EXPECT_EQ(outcome.err, "");
  }
}

}  // namespace
}  // namespace vendrola::lote
