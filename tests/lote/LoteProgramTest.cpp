// The built vendrola-lote with a password on its real standard input: no
// terminal, so no prompt, and the first line is the password.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "LoteFixtures.h"

namespace vendrola::lote {
namespace {
using namespace test;

std::string Quoted(const fs::path& p) {
  std::string quoted(1, '"');
  quoted += p.string();
  quoted += '"';
  return quoted;
}

// Runs the program through the system's shell with standard input and
// standard error redirected to files; returns its exit status.
int RunProgram(const std::string& arguments, const fs::path& input, const fs::path& errors) {
  std::string command = Quoted(VENDROLA_LOTE_PROGRAM) + " " + arguments + " < " + Quoted(input) +
                        " 2> " + Quoted(errors);
#ifdef _WIN32
  // cmd strips the outer quotes of a command line that starts with one.
  command = "\"" + command + "\"";
  return std::system(command.c_str());
#else
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

struct StandardInputCase {
  const char* name;
  std::string input;
  int status;
  std::string err;
};

void PrintTo(const StandardInputCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramStandardInput : public ::testing::TestWithParam<StandardInputCase> {
 protected:
  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

TEST_P(ProgramStandardInput, TakesThePasswordFromTheFirstLine) {
  const StandardInputCase& c = GetParam();
  WriteBytes(dir_ / "foto.bmp", kPhoto.Build());
  WriteText(dir_ / "entrada.txt", c.input);

  const int status =
      RunProgram("codificar --saida " + Quoted(dir_ / "saida") + " " + Quoted(dir_ / "foto.bmp"),
                 dir_ / "entrada.txt", dir_ / "erros.txt");
  EXPECT_EQ(status, c.status);
  const std::vector<uint8_t> errors = ReadBytes(dir_ / "erros.txt");
  EXPECT_EQ(std::string(errors.begin(), errors.end()), c.err);
  if (c.status == kExitOk) {
    EXPECT_EQ(ReadBytes(dir_ / "saida" / "foto.bmp"), kPhoto.Coded(4711));
  } else {
    EXPECT_FALSE(fs::exists(dir_ / "saida"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lote, ProgramStandardInput,
    ::testing::Values(StandardInputCase{"Password", "4711\n1234\n", kExitOk, ""},
                      StandardInputCase{"Empty", "", kExitNothingDone, Line(txt::kEnterPassword)},
                      StandardInputCase{"NotANumber", "senha\n", kExitNothingDone,
                                        Line("'senha' is not a valid integer value")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vendrola::lote
