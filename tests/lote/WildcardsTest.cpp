// File arguments with "*" and "?": expanded by the program where the shell
// leaves them as typed (Windows), passed as they are where the shell has
// expanded them already; and a pattern that matches nothing stops the run
// before anything is made.

#include <gtest/gtest.h>

#include <sstream>

#include "app/lote/Lote.h"
#include "app/lote/Wildcards.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Messages.h"
#include "tests/lote/LoteFixtures.h"

namespace vendrola::lote {
namespace {
using namespace test;

class NoConsole final : public Console {
 public:
  bool InputIsTerminal() const override { return false; }
  bool ErrorIsTerminal() const override { return false; }
  std::optional<std::string> ReadHiddenLine(const std::string&) override { return std::nullopt; }
};

class Wildcards : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ExpandsWildcards()) GTEST_SKIP() << "the shell expands wildcards on this system";
    for (const char* name : {"b.bmp", "A.bmp", "c.BMP", "d.jpg", "ab.bmp"}) {
      WriteBytes(dir_ / name, kPhoto.Build());
    }
    fs::create_directory(dir_ / "sub");
    WriteBytes(dir_ / "sub" / "e.bmp", kPhoto.Build());
  }
  std::string Name(const fs::path& relative) const { return NameOf(dir_ / relative); }

  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

struct Expansion {
  const char* label;
  std::vector<std::string> args;      // below the test's folder
  std::vector<std::string> expected;  // below the test's folder
};

// Shown by its label in test output, not as raw bytes.
void PrintTo(const Expansion& expansion, std::ostream* os) {
  *os << expansion.label;
}

class WildcardExpansion : public Wildcards, public ::testing::WithParamInterface<Expansion> {};

// Matches in name order without regard to case, each with the folder as
// written; names without a wildcard, and wildcards in a folder's name,
// stay as they are, in their place among the others.
TEST_P(WildcardExpansion, GivesTheMatchingNamesInOrder) {
  std::vector<std::string> args, expected;
  for (const std::string& arg : GetParam().args) args.push_back(Name(arg));
  for (const std::string& name : GetParam().expected) expected.push_back(Name(name));
  EXPECT_EQ(ExpandWildcards(args), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lote, WildcardExpansion,
    ::testing::Values(
        Expansion{"star", {"*.bmp"}, {"A.bmp", "ab.bmp", "b.bmp", "c.BMP"}},
        Expansion{"question_mark", {"?.bmp"}, {"A.bmp", "b.bmp", "c.BMP"}},
        Expansion{"any_case", {"A*.BMP"}, {"A.bmp", "ab.bmp"}},
        Expansion{"files_only", {"*"}, {"A.bmp", "ab.bmp", "b.bmp", "c.BMP", "d.jpg"}},
        Expansion{"in_a_folder", {"sub/*.bmp"}, {"sub/e.bmp"}},
        Expansion{"folder_name_taken_as_is", {"s?b/e.bmp"}, {"s?b/e.bmp"}},
        Expansion{"plain_names_kept", {"z.bmp", "d*", "b.bmp"}, {"z.bmp", "d.jpg", "b.bmp"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Wildcards, APatternMatchingNothingIsNamed) {
  const std::string pattern = Name("x*.bmp");
  try {
    ExpandWildcards({Name("b.bmp"), pattern, Name("*.jpg")});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), FormatMessage(txt::kNoFileMatches, {pattern}));
  }
}

// Every pattern is checked before the output folder is made: a run that
// stops on one leaves nothing behind, whatever the other arguments match.
TEST_F(Wildcards, NothingIsMadeWhenAPatternMatchesNothing) {
  WriteText(dir_ / "senha.txt", "4711\n");
  const std::string pattern = Name("x*.bmp");
  std::istringstream in;
  std::ostringstream out, err;
  NoConsole console;
  const int status = RunLote({"codificar", "--saida", Name("cod"), "--senha-arquivo",
                              Name("senha.txt"), Name("*.bmp"), pattern},
                             in, out, err, console);
  EXPECT_EQ(status, kExitNothingDone);
  EXPECT_EQ(err.str(), Line(FormatMessage(txt::kNoFileMatches, {pattern})));
  EXPECT_FALSE(fs::exists(dir_ / "cod"));
}

TEST_F(Wildcards, CodesEveryMatch) {
  WriteText(dir_ / "senha.txt", "4711\n");
  std::istringstream in;
  std::ostringstream out, err;
  NoConsole console;
  const int status = RunLote(
      {"codificar", "--saida", Name("cod"), "--senha-arquivo", Name("senha.txt"), Name("?.bmp")},
      in, out, err, console);
  EXPECT_EQ(status, kExitOk) << err.str();
  EXPECT_EQ(NamesIn(dir_ / "cod"), (std::vector<std::string>{"A.bmp", "b.bmp", "c.BMP"}));
  EXPECT_EQ(ReadBytes(dir_ / "cod" / "b.bmp"), kPhoto.Coded(4711));
}

// A folder is no photo: a pattern that matches only folders matches nothing.
TEST_F(Wildcards, FoldersAreNeverMatched) {
  const std::string pattern = Name("s*");
  try {
    ExpandWildcards({pattern});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), FormatMessage(txt::kNoFileMatches, {pattern}));
  }
}

struct WildcardCase {
  const char* label;
  const char* name;
  const char* pattern;
  bool matches;
};

void PrintTo(const WildcardCase& c, std::ostream* os) {
  *os << c.label;
}

class WildcardMatching : public ::testing::TestWithParam<WildcardCase> {};

// The long name against the pattern, both in one case already.
TEST_P(WildcardMatching, MatchesAsTheCommandLineDoes) {
  EXPECT_EQ(MatchesWildcard(GetParam().name, GetParam().pattern), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Lote, WildcardMatching,
    ::testing::Values(WildcardCase{"star", "FOTO.BMP", "*.BMP", true},
                      WildcardCase{"star_needs_the_end", "VELHA.BMP_OLD", "*.BMP", false},
                      WildcardCase{"star_empty", ".BMP", "*.BMP", true},
                      WildcardCase{"two_stars", "A.B.C.BMP", "*.*.BMP", true},
                      WildcardCase{"star_backtracks", "ABAB.BMP", "*AB.BMP", true},
                      WildcardCase{"question_mark", "A.BMP", "?.BMP", true},
                      WildcardCase{"question_mark_is_one", "AB.BMP", "?.BMP", false},
                      WildcardCase{"question_mark_takes_an_accent", "Ç.BMP", "?.BMP", true},
                      WildcardCase{"question_mark_takes_a_wide_character", "写.BMP", "?.BMP", true},
                      WildcardCase{"star_dot_star_without_dot", "LEIAME", "*.*", true},
                      WildcardCase{"prefix_dot_star_without_dot", "LEIAME", "L*.*", true},
                      WildcardCase{"prefix_dot_star_other", "FOTO", "L*.*", false},
                      WildcardCase{"literal", "FOTO.BMP", "FOTO.BMP", true},
                      WildcardCase{"literal_other", "FOTO.BMP", "FOTA.BMP", false}),
    [](const auto& info) { return std::string(info.param.label); });

// Where the shell has expanded the arguments, a "*" or "?" that reaches the
// program is part of a name.
TEST(WildcardsLeftToTheShell, NamesPassAsTheyAre) {
  if (ExpandsWildcards()) GTEST_SKIP() << "this system leaves wildcards to the program";
  const std::vector<std::string> args = {"*.bmp", "fotos/a?.bmp", "b.bmp"};
  EXPECT_EQ(ExpandWildcards(args), args);
}

}  // namespace
}  // namespace vendrola::lote
