// The built vendrola-lote with a password on its real standard input: no
// terminal, so no prompt, and the first line is the password.

#include <gtest/gtest.h>

#include <string>

#include "app/lote/ExitStatus.h"
#include "app/lote/LotePassword.h"
#include "tests/lote/LoteProgramSupport.h"

namespace vendrola::lote {
namespace {
using namespace test;

// One run of the program: the text written to entrada.txt as standard input, the exit status
// expected and the exact standard error expected.
struct StandardInputCase {
  const char* name;
  std::string input;
  int status;
  std::string err;
  const char* inputFile = nullptr;  // read instead of `input`
};

void PrintTo(const StandardInputCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramStandardInput : public ::testing::TestWithParam<StandardInputCase> {
 protected:
  // folder_ is declared before dir_, so it is built first and dir_ can refer to its path.
  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

TEST_P(ProgramStandardInput, TakesThePasswordFromTheFirstLine) {
  const StandardInputCase& c = GetParam();
  // Only the Endless case needs a file that never ends; where kEndlessInput is nullptr the system
  // has none, so the case is skipped.
  if (c.name == std::string("Endless") && c.inputFile == nullptr) {
    GTEST_SKIP() << "this system has no endless file to read from";
  }
  WriteBytes(dir_ / "foto.bmp", kPhoto.Build());
  WriteText(dir_ / "entrada.txt", c.input);

  const int status =
      RunProgram("codificar --saida " + Quoted(dir_ / "saida") + " " + Quoted(dir_ / "foto.bmp"),
                 c.inputFile ? fs::path(c.inputFile) : dir_ / "entrada.txt", dir_ / "erros.txt");
  EXPECT_EQ(status, c.status);
  const std::vector<uint8_t> errors = ReadBytes(dir_ / "erros.txt");
  // The bytes are compared whole, after InTextMode turns the expected text into what standard
  // error holds on this system.
  EXPECT_EQ(std::string(errors.begin(), errors.end()), InTextMode(c.err));
  // On success the output is coded with 4711, the first line of "4711\n1234\n"; the later line is
  // ignored. On failure not even the output folder may exist.
  if (c.status == kExitOk) {
    EXPECT_EQ(ReadBytes(dir_ / "saida" / "foto.bmp"), kPhoto.Coded(4711));
  } else {
    EXPECT_FALSE(fs::exists(dir_ / "saida"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lote, ProgramStandardInput,
    ::testing::Values(StandardInputCase{"Password", "4711\n1234\n", kExitOk, Line(txt::kCodedOne)},
                      StandardInputCase{"Empty", "", kExitNothingDone, Line(txt::kEnterPassword)},
                      StandardInputCase{"NotANumber", "senha\n", kExitNothingDone,
                                        Line(txt::kPasswordNotANumber)},
                      StandardInputCase{"Endless", "", kExitNothingDone, Line(PasswordTooLong()),
                                        kEndlessInput}),
    [](const auto& info) { return std::string(info.param.name); });

// Photos above 16 MiB, of two sizes, stream through one buffer of the
// companion's one after the other: each must still come out exactly,
// whatever the previous one left in it.
TEST(ProgramBigPhotos, ABatchOfTwoSizesCodesEachExactlyAndRestoresIt) {
  TempFolder folder;
  const fs::path& dir = folder.Path();
  const PlainBmp big{"big", 2400, 2400, 24};
  // A negative height is a BMP stored top-down, so a top-down photo also goes through the same
  // buffer as the bottom-up ones.
  const PlainBmp tall{"tall", 2000, -3000, 24};
  // 16 << 20 is 16,777,216 bytes; each photo's pixel data must be larger than that.
  ASSERT_GT(big.Stride() * big.Rows(), size_t{16} << 20);
  ASSERT_GT(tall.Stride() * tall.Rows(), size_t{16} << 20);
  WriteBytes(dir / "a.bmp", big.Build());
  WriteBytes(dir / "b.bmp", tall.Build());
  WriteBytes(dir / "c.bmp", big.Build());
  WriteText(dir / "senha.txt", "4711\n");
  // The password comes from --senha-arquivo, so standard input is left empty.
  WriteText(dir / "vazia.txt", "");
  const std::string photos =
      Quoted(dir / "a.bmp") + " " + Quoted(dir / "b.bmp") + " " + Quoted(dir / "c.bmp");

  // a and c are the same big photo with the tall one between them, so c goes through the buffer
  // right after b.
  ASSERT_EQ(RunProgram("codificar --senha-arquivo " + Quoted(dir / "senha.txt") + " --saida " +
                           Quoted(dir / "saida") + " " + photos,
                       dir / "vazia.txt", dir / "erros.txt"),
            kExitOk);
  EXPECT_EQ(ReadBytes(dir / "saida" / "a.bmp"), big.Coded(4711));
  EXPECT_EQ(ReadBytes(dir / "saida" / "b.bmp"), tall.Coded(4711));
  EXPECT_EQ(ReadBytes(dir / "saida" / "c.bmp"), big.Coded(4711));

  // Coding the outputs again in place, with the same password from standard input, must give back
  // the original photos. b comes before a here, the reverse of the first run.
  ASSERT_EQ(RunProgram("codificar --substituir " + Quoted(dir / "saida" / "b.bmp") + " " +
                           Quoted(dir / "saida" / "a.bmp"),
                       dir / "senha.txt", dir / "erros.txt"),
            kExitOk);
  EXPECT_EQ(ReadBytes(dir / "saida" / "a.bmp"), big.Build());
  EXPECT_EQ(ReadBytes(dir / "saida" / "b.bmp"), tall.Build());
}

}  // namespace
}  // namespace vendrola::lote
