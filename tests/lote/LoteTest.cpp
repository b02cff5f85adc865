// vendrola-lote run in-process: coding byte for byte as the window does, the
// refusals, the password sources, failures among good files, conversion.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/lote/Lote.h"
#include "app/lote/LotePassword.h"
#include "app/lote/LoteTexts.h"
#include "core/Coder.h"
#include "core/Converter.h"
#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/PictureHolder.h"
#include "core/SafeSave.h"
#include "tests/lote/LoteFixtures.h"
#include "tests/support/TestSystem.h"

namespace vendrola::lote {
namespace {
using namespace test;

class FakeConsole final : public Console {
 public:
  bool InputIsTerminal() const override { return inputTerminal; }
  bool ErrorIsTerminal() const override { return errorTerminal; }
  // Typed lines come back in order, one per call. Once they run out, the call returns nullopt, as
  // a terminal at end of input would. With outOfMemory set, it throws before recording the prompt,
  // so such a run records no prompts.
  std::optional<std::string> ReadHiddenLine(const std::string& prompt) override {
    if (outOfMemory) throw std::bad_alloc();
    prompts.push_back(prompt);
    if (answered >= answers.size()) return std::nullopt;
    return answers[answered++];
  }

  // Read through the Console interface; a case that types lines sets it to true so the password is
  // asked for at the terminal.
  bool inputTerminal = false;
  // Set only by the progress tests, which expect the one-line, carriage-return form of the
  // progress.
  bool errorTerminal = false;
  bool outOfMemory = false;
  std::vector<std::string> answers;
  // Index of the next answer. It is never reset, so a console whose answers matter serves one run;
  // the cases with typed lines each make their own console.
  size_t answered = 0;
  // Prompts in the order they were shown, compared whole against the expected list.
  std::vector<std::string> prompts;
};

// What one in-process run leaves behind: its exit status and everything it wrote to standard
// output and standard error.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// What the main window does with a file: open by extension, code the
// picture as a bitmap with the fixed seed, save it.
void CodeAsTheWindowDoes(const std::string& file, const std::string& password,
                         const std::string& target) {
  // The holder picks the picture kind from the file's extension, so a name the holder does not
  // know fails here as it would in the window.
  PictureHolder holder;
  holder.OpenPicture(file);
  // The same fixed seed the batch tool must use; with another seed the byte comparisons against
  // this path would fail.
  CodeImage(holder.AsBitmap(), password, CodingSeed);
  holder.SavePicture(target);
}

// Each test gets a fresh temporary folder. In() gives a filesystem path inside it, and Path()
// gives the same path as the string form that arguments and messages use.
class LoteTest : public ::testing::Test {
 protected:
  fs::path In(const std::string& name) const { return dir_ / name; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Uses the fixture's console, which is no terminal and types nothing, so the password can come
  // only from standard input or a password file.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
    return Run(args, input, console_);
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& input,
              FakeConsole& console) {
    // The given text becomes standard input; both output streams are captured whole, so tests
    // compare exact text, line ends included.
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = RunLote(args, in, out, err, console);
    return {status, out.str(), err.str()};
  }

  TempFolder folder_;
  // A reference into folder_: it works only because folder_ is declared first and so is built
  // before this member is bound.
  const fs::path& dir_ = folder_.Path();
  FakeConsole console_;
};

// ---- Coding: the same bytes as the window --------------------------------

class CodingDepths : public LoteTest, public ::testing::WithParamInterface<PlainBmp> {};

// Codes into an output folder, then codes that output in place with the same password. The test
// expects the second coding to give back the original bytes.
TEST_P(CodingDepths, CodesLikeTheWindowAndRestoresInPlace) {
  const PlainBmp& bmp = GetParam();
  const std::vector<uint8_t> original = bmp.Build();
  WriteBytes(In("foto.bmp"), original);

  // The password arrives as the first line of standard input. There is a single file, so the only
  // line expected on standard error is the one that reports one photo coded.
  const Outcome coded = Run({"codificar", "--saida", Path("saida"), Path("foto.bmp")}, "4711\n");
  EXPECT_EQ(coded.status, kExitOk);
  EXPECT_EQ(coded.err, Line(txt::kCodedOne));
  EXPECT_EQ(ReadBytes(In("saida/foto.bmp")), bmp.Coded(4711));
  // With an output folder, the source is left as it was.
  EXPECT_EQ(ReadBytes(In("foto.bmp")), original);

  // Coding the output again, in place, gives the photo back; the safe save
  // leaves nothing else in the folder.
  const Outcome restored = Run({"codificar", "--substituir", Path("saida/foto.bmp")}, "4711\n");
  EXPECT_EQ(restored.status, kExitOk);
  EXPECT_EQ(ReadBytes(In("saida/foto.bmp")), original);
  // After the in-place save, no temporary file of the save is left beside the photo.
  EXPECT_EQ(NamesIn(In("saida")), std::vector<std::string>{"foto.bmp"});
}

// Each case gives a name, a width, a height and a bit depth, and may add a compression with its
// colour masks. A negative height is a top-down BMP, with its rows stored from the top. The last
// argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Lote, CodingDepths,
    ::testing::Values(PlainBmp{"pal1_width13", 13, 3, 1}, PlainBmp{"pal4_width5", 5, 3, 4},
                      PlainBmp{"pal8_width7", 7, 4, 8}, PlainBmp{"rgb16_width3", 3, 2, 16},
                      PlainBmp{
                          "rgb16_565", 3, 2, 16, kCompressionBitFields, {0xF800, 0x07E0, 0x001F}},
                      PlainBmp{"rgb24_width5", 5, 3, 24}, PlainBmp{"rgb24_topdown", 5, -3, 24},
                      PlainBmp{"rgb32_width2", 2, 2, 32}),
    [](const auto& info) { return std::string(info.param.name); });

// Files the writer does not give back as they came (run-length coded, OS/2
// headers, long headers, bit fields): the companion's output is still the
// window's, and each restores what the other coded.
class CodingSuiteFiles : public LoteTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CodingSuiteFiles, MatchesTheWindowBothWays) {
  // VENDROLA_TESTDATA is a path given by the build; the files come from its bmpsuite folder.
  const std::string source = std::string(VENDROLA_TESTDATA) + "/bmpsuite/" + GetParam();
  fs::copy_file(source, In("foto.bmp"));
  // The window's result is saved as janela.bmp and serves as the reference for the batch tool's
  // output.
  CodeAsTheWindowDoes(Path("foto.bmp"), "2024", Path("janela.bmp"));

  // ASSERT rather than EXPECT: if the run failed there would be no output to compare, and the
  // comparison that follows would only report a missing file.
  ASSERT_EQ(Run({"codificar", "--saida", Path("lote"), Path("foto.bmp")}, "2024\n").status,
            kExitOk);
  EXPECT_EQ(ReadBytes(In("lote/foto.bmp")), ReadBytes(In("janela.bmp")));

  // Second direction. The window codes its own output into a new file, and the batch tool codes
  // the same file in place. Equal bytes show the two agree on coded input as well.
  CodeAsTheWindowDoes(Path("janela.bmp"), "2024", Path("janela-de-novo.bmp"));
  ASSERT_EQ(Run({"codificar", "--substituir", Path("janela.bmp")}, "2024\n").status, kExitOk);
  EXPECT_EQ(ReadBytes(In("janela.bmp")), ReadBytes(In("janela-de-novo.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Lote, CodingSuiteFiles,
                         ::testing::Values("g/pal8rle.bmp", "g/pal4rle.bmp", "g/pal8os2.bmp",
                                           "g/pal8topdown.bmp", "g/pal8v5.bmp", "g/rgb32bf.bmp",
                                           "g/rgb24.bmp"));

// ---- Refusals: nothing is read, written or created ----------------------

struct Refusal {
  const char* name;
  // A leading "@" is replaced by the folder path plus the rest of the text, so "@saida" becomes
  // the folder's saida.
  std::vector<std::string> args;  // "@" stands for the test's folder
  // The whole expected standard error, including the hint line when one is given.
  std::string err;
};

// Cases show up under their names in test output, not as raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

class Refusals : public LoteTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, SayWhyAndTouchNothing) {
  // A real photo is present, so any refusal comes from the arguments and not from a missing file.
  const std::vector<uint8_t> original = kPhoto.Build();
  WriteBytes(In("foto.bmp"), original);
  std::vector<std::string> args;
  // Arguments without "@", such as option names and values, pass through unchanged.
  for (const std::string& a : GetParam().args)
    args.push_back(a.starts_with("@") ? Path(a.substr(1)) : a);

  // A valid password is offered on standard input, so no case is refused merely for lack of a
  // password.
  const Outcome outcome = Run(args, "4711\n");
  EXPECT_EQ(outcome.status, kExitNothingDone);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, GetParam().err);
  // The photo's bytes are unchanged, and the folder holds nothing else: no output folder and no
  // temporary files were created.
  EXPECT_EQ(ReadBytes(In("foto.bmp")), original);
  EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"foto.bmp"});
}

// The line that points to the help. The cases below show which refusals add it: those about the
// output choice and about a password on the command line end without it.
const std::string kHint = Line(txt::kSeeHelp);

// The jobs cases show the limit given in the message, 64, and the value echoed exactly as typed
// ("+2", "2.5", or a number too large for any integer type). The joined forms "-j99…" and
// "--tarefas=65" are checked as well as the separate ones. An option with "=" that takes no value
// counts as unknown, and an option that belongs to the other command is named together with that
// command.
INSTANTIATE_TEST_SUITE_P(
    Lote, Refusals,
    ::testing::Values(
        Refusal{"NoOutputChoice", {"codificar", "@foto.bmp"}, Line(txt::kNoOutputChoice)},
        Refusal{"BothOutputChoices",
                {"codificar", "--substituir", "--saida", "@saida", "@foto.bmp"},
                Line(txt::kBothOutputChoices)},
        Refusal{"PasswordOnCommandLine",
                {"codificar", "--saida", "@saida", "--senha", "4711", "@foto.bmp"},
                Line(txt::kPasswordNotOnCommandLine)},
        Refusal{"PasswordOnCommandLineJoined",
                {"codificar", "--senha=4711", "--substituir", "@foto.bmp"},
                Line(txt::kPasswordNotOnCommandLine)},
        Refusal{"NoFiles", {"codificar", "--saida", "@saida"}, Line(txt::kNoFiles) + kHint},
        Refusal{"OutputFolderWithoutName",
                {"codificar", "--saida"},
                Line(FormatMessage(txt::kOptionNeedsValue, {"--saida"})) + kHint},
        Refusal{"EmptyJoinedValue",
                {"codificar", "--saida=", "@foto.bmp"},
                Line(FormatMessage(txt::kOptionNeedsValue, {"--saida"})) + kHint},
        Refusal{
            "ReplaceWhenConverting",
            {"converter", "--substituir", "@foto.bmp"},
            Line(FormatMessage(txt::kOptionNotForCommand, {"--substituir", "converter"})) + kHint},
        Refusal{"DeleteSourceWhenCoding",
                {"codificar", "--apagar-origem", "--saida", "@saida", "@foto.bmp"},
                Line(FormatMessage(txt::kOptionNotForCommand, {"--apagar-origem", "codificar"})) +
                    kHint},
        Refusal{"FlagWithAValue",
                {"codificar", "--substituir=sim", "@foto.bmp"},
                Line(FormatMessage(txt::kUnknownOption, {"--substituir"})) + kHint},
        Refusal{"UnknownOption",
                {"codificar", "--substituir", "--depressa", "@foto.bmp"},
                Line(FormatMessage(txt::kUnknownOption, {"--depressa"})) + kHint},
        Refusal{"UnknownCommand",
                {"decodificar", "@foto.bmp"},
                Line(FormatMessage(txt::kUnknownCommand, {"decodificar"})) + kHint},
        Refusal{"NoCommand", {}, Line(txt::kNoCommand) + kHint},
        Refusal{"NoJobs",
                {"codificar", "--substituir", "-j", "0", "@foto.bmp"},
                Line(FormatMessage(txt::kJobsInvalid, {"-j", "64", "0"})) + kHint},
        Refusal{"TooManyJobs",
                {"converter", "--tarefas=65", "@foto.bmp"},
                Line(FormatMessage(txt::kJobsInvalid, {"--tarefas", "64", "65"})) + kHint},
        Refusal{"JobsFarTooMany",
                {"converter", "-j99999999999999999999999", "@foto.bmp"},
                Line(FormatMessage(txt::kJobsInvalid, {"-j", "64", "99999999999999999999999"})) +
                    kHint},
        Refusal{"JobsNotAWholeNumber",
                {"codificar", "--substituir", "--tarefas", "2.5", "@foto.bmp"},
                Line(FormatMessage(txt::kJobsInvalid, {"--tarefas", "64", "2.5"})) + kHint},
        Refusal{"JobsSigned",
                {"codificar", "--substituir", "-j+2", "@foto.bmp"},
                Line(FormatMessage(txt::kJobsInvalid, {"-j", "64", "+2"})) + kHint},
        Refusal{"JobsWithoutNumber",
                {"codificar", "--substituir", "-j"},
                Line(FormatMessage(txt::kOptionNeedsValue, {"-j"})) + kHint}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The password: where it comes from, and when it is refused ----------

struct PasswordCase {
  const char* name;
  // Fed as standard input whether or not a terminal is in use.
  std::string input;                        // standard input
  // When set, the text is written to senha.txt and passed with --senha-arquivo; when empty, no
  // file option is given.
  std::optional<std::string> passwordFile;  // content of --senha-arquivo
  // When not empty, the console acts as a terminal and answers the prompts with these lines in
  // order.
  std::vector<std::string> typed;           // lines typed at a terminal
  int status;
  // Only what comes before the closing line: a warning, or the reason the run was refused.
  std::string err;
  uint32_t range = 0;  // the password the output must be coded with
  // The prompts expected in order; empty whenever nothing is typed.
  std::vector<std::string> prompts = {};
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
  *os << c.name;
}

class PasswordSources : public LoteTest, public ::testing::WithParamInterface<PasswordCase> {};

// Only the password source changes between cases; the photo and the output folder are always the
// same.
TEST_P(PasswordSources, CodeWithTheRightPasswordOrNothing) {
  const PasswordCase& c = GetParam();
  const PlainBmp& bmp = kPhoto;
  WriteBytes(In("foto.bmp"), bmp.Build());
  std::vector<std::string> args = {"codificar", "--saida", Path("saida")};
  if (c.passwordFile) {
    WriteText(In("senha.txt"), *c.passwordFile);
    args.insert(args.end(), {"--senha-arquivo", Path("senha.txt")});
  }
  args.push_back(Path("foto.bmp"));
  FakeConsole console;
  // A terminal is used only when the case types lines. TypedTwice also puts "99" on standard input
  // and still codes with 4711, so typed lines take precedence over standard input.
  console.inputTerminal = !c.typed.empty();
  console.answers = c.typed;

  const Outcome outcome = Run(args, c.input, console);
  EXPECT_EQ(outcome.status, c.status);
  // On success the closing line follows any warning. For the weak passwords the warning is the
  // whole of c.err.
  EXPECT_EQ(outcome.err, c.err + (c.status == kExitOk ? Line(txt::kCodedOne) : ""));
  EXPECT_EQ(console.prompts, c.prompts);
  if (c.status == kExitOk) {
    EXPECT_EQ(ReadBytes(In("saida/foto.bmp")), bmp.Coded(c.range));
  } else {
    // A refused password leaves not even the output folder behind, so the password is settled
    // before any folder is made.
    EXPECT_FALSE(fs::exists(In("saida")));
  }
}

// Typing asks twice, first for the password and then to repeat it; an empty first answer stops
// after the first prompt.
const std::vector<std::string> kBothPrompts = {std::string(txt::kPasswordPrompt),
                                               std::string(txt::kRepeatPrompt)};

// The cases show that a CR LF line end is removed and later lines are ignored. They also show that
// a password file is chosen over standard input, and that trailing blanks or letters are refused.
// Worked lengths: 4092 zeros plus "4711" make 4096 characters and are accepted; 4093 zeros make
// 4097 and are refused. The same limit holds for a typed line and for a file's first line, even
// when a valid line follows it. 2147483648 is refused.
INSTANTIATE_TEST_SUITE_P(
    Lote, PasswordSources,
    ::testing::Values(
        PasswordCase{"StandardInput", "4711\n", {}, {}, kExitOk, "", 4711},
        PasswordCase{"StandardInputWithoutLineEnd", "4711", {}, {}, kExitOk, "", 4711},
        PasswordCase{"OnlyTheFirstLineCounts", "4711\r\n99\n", {}, {}, kExitOk, "", 4711},
        PasswordCase{"LeadingZerosDoNotCount", "0004711\n", {}, {}, kExitOk, "", 4711},
        PasswordCase{"FileWinsOverStandardInput", "99\n", "4711\r\n", {}, kExitOk, "", 4711},
        PasswordCase{"TypedTwice", "99\n", {}, {"4711", "4711"}, kExitOk, "", 4711, kBothPrompts},
        PasswordCase{"TypedDifferently",
                     "",
                     {},
                     {"4711", "4712"},
                     kExitNothingDone,
                     Line(txt::kPasswordsDiffer),
                     0,
                     kBothPrompts},
        PasswordCase{"TypedEmpty",
                     "",
                     {},
                     {""},
                     kExitNothingDone,
                     Line(txt::kEnterPassword),
                     0,
                     {std::string(txt::kPasswordPrompt)}},
        PasswordCase{"NoStandardInput", "", {}, {}, kExitNothingDone, Line(txt::kEnterPassword)},
        PasswordCase{"EmptyFile", "4711\n", "", {}, kExitNothingDone, Line(txt::kEnterPassword)},
        PasswordCase{"Letters", "12a\n", {}, {}, kExitNothingDone, Line(txt::kPasswordNotANumber)},
        PasswordCase{
            "TrailingBlank", "4711 \n", {}, {}, kExitNothingDone, Line(txt::kPasswordNotANumber)},
        PasswordCase{
            "TooLarge", "2147483648\n", {}, {}, kExitNothingDone, Line(txt::kPasswordNotANumber)},
        // A line is read no further than 4096 characters, line end aside.
        PasswordCase{"LongestLine", std::string(4092, '0') + "4711\r\n", {}, {}, kExitOk, "", 4711},
        PasswordCase{"LineTooLong",
                     std::string(4093, '0') + "4711\n",
                     {},
                     {},
                     kExitNothingDone,
                     Line(PasswordTooLong())},
        PasswordCase{"NoLineEndInSight",
                     std::string(100000, '7'),
                     {},
                     {},
                     kExitNothingDone,
                     Line(PasswordTooLong())},
        PasswordCase{"FileLineTooLong",
                     "4711\n",
                     std::string(5000, '7') + "\n4711\n",
                     {},
                     kExitNothingDone,
                     Line(PasswordTooLong())},
        PasswordCase{"TypedTooLong",
                     "",
                     {},
                     {std::string(4097, '7')},
                     kExitNothingDone,
                     Line(PasswordTooLong()),
                     0,
                     {std::string(txt::kPasswordPrompt)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Passwords that change nothing, or only the lowest bit of each byte, in
// every form the conversion maps to those numbers: a warning, and the coding
// is done as asked.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    WeakPasswords, PasswordSources,
    ::testing::Values(
        PasswordCase{"Zero",         "0\n",          {}, {}, kExitOk, Line(txt::kPasswordChangesNothing), 0},
        PasswordCase{"MinusZero",    "-0\n",         {}, {}, kExitOk, Line(txt::kPasswordChangesNothing), 0},
        PasswordCase{"HexZero",      "0x0\n",        {}, {}, kExitOk, Line(txt::kPasswordChangesNothing), 0},
        PasswordCase{"One",          "1\n",          {}, {}, kExitOk, Line(txt::kPasswordChangesNothing), 1},
        PasswordCase{"DollarOne",    "$1\n",         {}, {}, kExitOk, Line(txt::kPasswordChangesNothing), 1},
        PasswordCase{"PaddedOne",    "  +0001\n",    {}, {}, kExitOk, Line(txt::kPasswordChangesNothing), 1},
        PasswordCase{"Two",          "2\n",          {}, {}, kExitOk, Line(txt::kPasswordChangesLowBit),  2},
        PasswordCase{"HexTwo",       "X2\n",         {}, {}, kExitOk, Line(txt::kPasswordChangesLowBit),  2},
        PasswordCase{"Three",        "3\n",          {}, {}, kExitOk, "",                                  3},
        PasswordCase{"MinusOne",     "-1\n",         {}, {}, kExitOk, "",                         0xFFFFFFFF},
        PasswordCase{"HighBitsTwo",  "0x100000002\n",{}, {}, kExitNothingDone,
                     Line(txt::kPasswordNotANumber)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LoteTest, MissingPasswordFileIsReportedWithTheProgramsMessage) {
  WriteBytes(In("foto.bmp"), kPhoto.Build());
  // Run with no input, so the file named by --senha-arquivo is the only password source, and it
  // does not exist.
  const Outcome outcome =
      Run({"codificar", "--substituir", "--senha-arquivo", Path("nenhuma.txt"), Path("foto.bmp")});
  // A password source that fails is reported before any photo, so the run counts as nothing done.
  EXPECT_EQ(outcome.status, kExitNothingDone);
  // The message is the one the core uses for files it cannot open: the absolute path, then the
  // system's text for ENOENT.
  EXPECT_EQ(outcome.err, Line(FormatMessage(msg::kCannotOpenFile, {FullPath(Path("nenhuma.txt")),
                                                                   SystemErrorText(ENOENT)})));
}

// ---- Memory that runs out ---------------------------------------------------

// A picture kind whose loading runs out of memory, as a hostile file would
// make it.
class GreedyGraphic final : public Graphic {
 public:
  // Every load throws bad_alloc; the other members do nothing, since no load ever succeeds.
  void LoadFromFile(const std::string&) override { throw std::bad_alloc(); }
  void SaveToFile(const std::string&) const override {}
  int Width() const override { return 0; }
  int Height() const override { return 0; }
};

TEST_F(LoteTest, MemoryRunningOutGivesTheProgramsMessage) {
  const std::string outOfMemory = SystemErrorMessage(ENOMEM);
  // Pins the exact form of the out-of-memory message, so the comparisons below compare against
  // known text.
  ASSERT_EQ(outOfMemory, "System Error.  Code: 12.\n" + SystemErrorText(ENOMEM));

  FakeConsole console;
  console.inputTerminal = true;
  // The password read itself runs out of memory. No photo is read, and the run ends with nothing
  // done and just that message.
  console.outOfMemory = true;
  WriteBytes(In("foto.bmp"), kPhoto.Build());
  const Outcome reading = Run({"codificar", "--substituir", Path("foto.bmp")}, "", console);
  EXPECT_EQ(reading.status, kExitNothingDone);
  EXPECT_EQ(reading.err, Line(outOfMemory));

  // Makes the holder map the "gulosa" extension to the greedy kind, so opening such a file throws
  // during loading.
  PictureHolder::RegisterGraphicKind("gulosa", "Greedy",
                                     [] { return std::make_unique<GreedyGraphic>(); });
  // An empty file is enough, because loading throws before any content matters.
  WriteText(In("foto.gulosa"), "");
  const Outcome opening =
      Run({"codificar", "--substituir", Path("foto.gulosa"), Path("foto.bmp")}, "4711\n");
  // Running out of memory on one file fails only that file; the photo after it is still coded in
  // place.
  EXPECT_EQ(opening.status, kExitSomeFailed);
  // The failure line carries the file's name, then the summary says 1 of 2. With two files, no
  // progress lines appear.
  EXPECT_EQ(opening.err, FileLine(Path("foto.gulosa"), outOfMemory) +
                             Line(FormatMessage(txt::kSummary, {"1", "2"})));
  EXPECT_EQ(ReadBytes(In("foto.bmp")), kPhoto.Coded(4711));
}

// ---- Leftovers of killed runs -----------------------------------------------

TEST_F(LoteTest, LeftoversOfAKilledRunInTheOutputFolderAreRemovedAndSaid) {
  WriteBytes(In("foto.bmp"), kPhoto.Build());
  fs::create_directories(In("saida"));
  // A leftover no process holds, like the temporary file a killed save leaves behind.
  WriteText(In("saida/.vendrola-m0rt0000.tmp"), "metade de uma foto");
  // A second leftover, which stands for the file of a save still in progress and is held below.
  WriteText(In("saida/.vendrola-viva0000.tmp"), "outra gravando agora");
  // A save of another run still at work holds its file: with a lock, or on
  // Windows by sharing it with nobody.
  std::optional<vendrola::test::HeldFile> held(std::in_place, In("saida/.vendrola-viva0000.tmp"));
  // If the platform could not hold the file, the test would prove nothing, so it stops here.
  ASSERT_TRUE(held->Held());

  const Outcome outcome = Run({"codificar", "--saida", Path("saida"), Path("foto.bmp")}, "4711\n");
  // The file is released once the run has ended; the names check below shows the run left it in
  // place.
  held.reset();
  EXPECT_EQ(outcome.status, kExitOk);
  // Only the file that is not held is removed and reported. Its path is built from the canonical
  // folder, so the report gives the resolved folder and not the spelling on the command line. The
  // removal note comes before the closing line.
  EXPECT_EQ(outcome.err, Line(FormatMessage(
                             txt::kLeftoverRemoved,
                             {(fs::canonical(In("saida")) / ".vendrola-m0rt0000.tmp").string()})) +
                             Line(txt::kCodedOne));
  EXPECT_EQ(NamesIn(In("saida")), (std::vector<std::string>{".vendrola-viva0000.tmp", "foto.bmp"}));
}

// ---- Failures among good files ------------------------------------------

TEST_F(LoteTest, EachBadFileIsNamedWithItsMessageAndTheRestAreCoded) {
  // Six files, one for each outcome: a good photo, text named .bmp, a missing file, a one-row BMP,
  // BMP bytes under a .png name, and another good photo.
  const PlainBmp& good = kPhoto;
  WriteBytes(In("boa1.bmp"), good.Build());
  WriteText(In("texto.bmp"), "nada de BMP aqui");
  // A 5 by 1 picture: the expected failure for it is the coding one, not an unreadable bitmap.
  WriteBytes(In("uma-linha.bmp"), PlainBmp{"", 5, 1, 24}.Build());
  // The extension decides the picture kind, so these BMP bytes fail as an unknown "png" kind.
  WriteBytes(In("foto.png"), good.Build());
  WriteBytes(In("boa2.bmp"), good.Build());
  const std::vector<std::string> files = {Path("boa1.bmp"),  Path("texto.bmp"),
                                          Path("falta.bmp"), Path("uma-linha.bmp"),
                                          Path("foto.png"),  Path("boa2.bmp")};
  std::vector<std::string> args = {"codificar", "--saida", Path("saida")};
  args.insert(args.end(), files.begin(), files.end());

  const Outcome outcome = Run(args, "4711\n");
  EXPECT_EQ(outcome.status, kExitSomeFailed);
  // The batches of four or more files in these tests show a progress line before each file, while
  // the two-file batches show none. Here progress(n) gives "n of 6" with the name as given, and
  // each failure line follows the progress line of its own file.
  const auto progress = [&](int n) {
    return FormatMessage(txt::kProgress, {std::to_string(n), "6", files[n - 1]}) + "\n";
  };
  // The summary counts failed files against all files, here 4 of 6. It comes last, with no line
  // for the good files.
  EXPECT_EQ(outcome.err,
            progress(1) + progress(2) + FileLine(files[1], msg::kBitmapNotValid) + progress(3) +
                FileLine(files[2], FormatMessage(msg::kCannotOpenFile,
                                                 {FullPath(files[2]), SystemErrorText(ENOENT)})) +
                progress(4) + FileLine(files[3], msg::kCodingFailed) + progress(5) +
                FileLine(files[4], FormatMessage(msg::kUnknownExtension, {"png"})) + progress(6) +
                Line(FormatMessage(txt::kSummary, {"4", "6"})));
  // Only the good files produce output; failed files leave nothing in the output folder.
  EXPECT_EQ(NamesIn(In("saida")), (std::vector<std::string>{"boa1.bmp", "boa2.bmp"}));
  EXPECT_EQ(ReadBytes(In("saida/boa2.bmp")), good.Coded(4711));
}

// A name's line end or escape sequence must not make a line of its own (or
// steer the terminal): every line that names the file shows it escaped.
TEST_F(LoteTest, ControlCharactersInNamesAreShownEscaped) {
  WriteBytes(In("a.bmp"), kPhoto.Build());
  WriteBytes(In("b.bmp"), kPhoto.Build());
  // A missing file whose name holds a line end followed by text that looks like one of the
  // program's own lines.
  const std::string missing = Path("falta\nvendrola-lote: b.bmp");
  // A name holding ESC followed by a terminal control sequence; .gif is no known kind, so it fails
  // before any reading.
  const std::string odd = Path("tela\x1B[2J.gif");
  const Outcome outcome =
      Run({"codificar", "--saida", Path("saida"), Path("a.bmp"), missing, odd, Path("b.bmp")},
          "4711\n");
  EXPECT_EQ(outcome.status, kExitSomeFailed);
  // As shown by the program: a line end becomes a backslash and "n", and ESC becomes backslash and
  // "033", so each name stays on one line.
  const std::string shownMissing = Path("falta\\nvendrola-lote: b.bmp");
  const std::string shownOdd = Path("tela\\033[2J.gif");
  const auto progress = [](int n, const std::string& name) {
    return FormatMessage(txt::kProgress, {std::to_string(n), "4", name}) + "\n";
  };
  EXPECT_EQ(outcome.err,
            progress(1, Path("a.bmp")) + progress(2, shownMissing) +
                FileLine(shownMissing,
                         FormatMessage(msg::kCannotOpenFile,
                                       {FullPath(shownMissing),
                                        vendrola::test::MissingControlCharacterNameError()})) +
                progress(3, shownOdd) +
                FileLine(shownOdd, FormatMessage(msg::kUnknownExtension, {"gif"})) +
                progress(4, Path("b.bmp")) + Line(FormatMessage(txt::kSummary, {"2", "4"})));
}

// A JPEG opens but is not coded. It is the only file, so the batch ends with its failure line and
// has no summary.
TEST_F(LoteTest, AJpegToCodeFailsAsInTheWindow) {
  WriteBytes(In("foto.bmp"), kPhoto.Build());
  // Converts the photo to foto.jpg next to it, which makes a real JPEG to code.
  BmpToJpg(Path("foto.bmp"));
  const Outcome outcome = Run({"codificar", "--substituir", Path("foto.jpg")}, "4711\n");
  EXPECT_EQ(outcome.status, kExitSomeFailed);
  EXPECT_EQ(outcome.err, FileLine(Path("foto.jpg"), msg::kCodingFailed));
}

TEST_F(LoteTest, ReplacingKeepsAFailedFileAsItWas) {
  WriteText(In("texto.bmp"), "nada de BMP aqui");
  WriteBytes(In("boa.bmp"), kPhoto.Build());
  // Replacing in place with a bad file first: its failure must not stop or change the good file
  // after it.
  const Outcome outcome =
      Run({"codificar", "--substituir", Path("texto.bmp"), Path("boa.bmp")}, "4711\n");
  EXPECT_EQ(outcome.status, kExitSomeFailed);
  EXPECT_EQ(outcome.err, FileLine(Path("texto.bmp"), msg::kBitmapNotValid) +
                             Line(FormatMessage(txt::kSummary, {"1", "2"})));
  // The bytes of the text written above, spelled out: the failed file was neither rewritten nor
  // truncated.
  const std::vector<uint8_t> text = {'n', 'a', 'd', 'a', ' ', 'd', 'e', ' ',
                                     'B', 'M', 'P', ' ', 'a', 'q', 'u', 'i'};
  EXPECT_EQ(ReadBytes(In("texto.bmp")), text);
  EXPECT_EQ(ReadBytes(In("boa.bmp")), kPhoto.Coded(4711));
  // No temporary file of either save is left in the folder.
  EXPECT_EQ(NamesIn(dir_), (std::vector<std::string>{"boa.bmp", "texto.bmp"}));
}

// A name given twice would otherwise be coded twice, which restores it, or
// would overwrite the first output in the output folder.
TEST_F(LoteTest, AFileIsNeverCodedTwiceInOneRun) {
  const PlainBmp& bmp = kPhoto;
  WriteBytes(In("foto.bmp"), bmp.Build());
  fs::create_directories(In("outra"));
  // A different, smaller photo that has the same name, foto.bmp, in another folder.
  WriteBytes(In("outra/foto.bmp"), PlainBmp{"", 3, 2, 24}.Build());

  // The second argument names the same file through "/./". Coding it again would restore the
  // photo, so it is refused.
  const Outcome replaced =
      Run({"codificar", "--substituir", Path("foto.bmp"), (dir_ / "." / "foto.bmp").string()},
          "4711\n");
  EXPECT_EQ(replaced.status, kExitSomeFailed);
  // The refused file is named as it was given, not as its resolved path.
  EXPECT_EQ(replaced.err, FileLine(dir_ / "." / "foto.bmp", txt::kAlreadyWritten) +
                              Line(FormatMessage(txt::kSummary, {"1", "2"})));
  // Coded once by this run, so its bytes are the coded photo's.
  EXPECT_EQ(ReadBytes(In("foto.bmp")), bmp.Coded(4711));

  // Both files would be written to saida/foto.bmp. The second is refused instead of overwriting
  // the first output.
  const Outcome collided = Run(
      {"codificar", "--saida", Path("saida"), Path("foto.bmp"), Path("outra/foto.bmp")}, "4711\n");
  EXPECT_EQ(collided.status, kExitSomeFailed);
  EXPECT_EQ(collided.err, FileLine(Path("outra/foto.bmp"), txt::kAlreadyWritten) +
                              Line(FormatMessage(txt::kSummary, {"1", "2"})));
  // foto.bmp was coded in place above: its coded copy is the photo again.
  EXPECT_EQ(ReadBytes(In("saida/foto.bmp")), bmp.Build());

  // A second name of the file is the same file, one at a time or at once.
  fs::create_hard_link(In("foto.bmp"), In("outra/segundo-nome.bmp"));
  // The hard-linked name is caught with one job and with two; with two jobs both names may be in
  // progress at the same time.
  for (const char* jobs : {"1", "2"}) {
    const Outcome linked = Run(
        {"codificar", "-j", jobs, "--substituir", Path("foto.bmp"), Path("outra/segundo-nome.bmp")},
        "4711\n");
    EXPECT_EQ(linked.status, kExitSomeFailed);
    EXPECT_EQ(linked.err, FileLine(Path("outra/segundo-nome.bmp"), txt::kAlreadyWritten) +
                              Line(FormatMessage(txt::kSummary, {"1", "2"})));
  }
  // Coded in the first run, then once by each of these: coded again.
  EXPECT_EQ(ReadBytes(In("foto.bmp")), bmp.Coded(4711));
  // A hard link shares the file's contents, so it reads as the same coded bytes. The photo was
  // coded three times in all (the first run, then once in each of the two linked runs), and an odd
  // count leaves it coded.
  EXPECT_EQ(ReadBytes(In("outra/segundo-nome.bmp")), bmp.Coded(4711));
}

TEST_F(LoteTest, AnOutputFolderHoldingTheInputIsNoWayToReplaceIt) {
  const std::vector<uint8_t> original = kPhoto.Build();
  WriteBytes(In("foto.bmp"), original);
  // The output folder is the folder that holds the photo, so writing there would replace the
  // source.
  const Outcome outcome = Run({"codificar", "--saida", dir_.string(), Path("foto.bmp")}, "4711\n");
  // This is a refusal for the one file and not for the whole run, so the status is some failed and
  // not nothing done.
  EXPECT_EQ(outcome.status, kExitSomeFailed);
  EXPECT_EQ(outcome.err, FileLine(Path("foto.bmp"), txt::kOutputIsInput));
  EXPECT_EQ(ReadBytes(In("foto.bmp")), original);
}

// A plain file named saida is in the way of the output folder.
TEST_F(LoteTest, AnOutputFolderThatIsAFileIsRefusedBeforeAnyWork) {
  WriteBytes(In("foto.bmp"), kPhoto.Build());
  WriteText(In("saida"), "");
  const Outcome outcome = Run({"codificar", "--saida", Path("saida"), Path("foto.bmp")}, "4711\n");
  // Found before any photo is read, so the run ends with nothing done, and the message carries the
  // system's ENOTDIR text.
  EXPECT_EQ(outcome.status, kExitNothingDone);
  EXPECT_EQ(outcome.err, Line(FormatMessage(txt::kOutputFolderUnusable,
                                            {Path("saida"), SystemErrorText(ENOTDIR)})));
  EXPECT_EQ(ReadBytes(In("foto.bmp")), kPhoto.Build());
}

// On a terminal the progress rewrites one line, each covering exactly the
// columns of the one before: wide characters take two columns and accented
// ones one, whatever their bytes.
struct ProgressCase {
  const char* name;
  // Relative names, written into the folder and passed as given, so the progress shows them short.
  std::vector<const char*> files;
  // The expected standard error before the closing line.
  const char* shown;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgressLine : public LoteTest, public ::testing::WithParamInterface<ProgressCase> {};

// The working folder moves to the test folder for the run, so the relative names resolve there,
// and it is then moved back.
TEST_P(ProgressLine, CoversTheColumnsOfTheLineBefore) {
  std::vector<std::string> args = {"codificar", "--substituir"};
  for (const char* name : GetParam().files) {
    WriteBytes(dir_ / PathOf(name), kPhoto.Build());
    args.push_back(name);
  }
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  FakeConsole console;
  console.errorTerminal = true;
  const Outcome outcome = Run(args, "4711\n", console);
  fs::current_path(here);
  EXPECT_EQ(outcome.status, kExitOk);
  // The last progress line ends in a line end, so the closing line starts on a line of its own.
  EXPECT_EQ(outcome.err, std::string(GetParam().shown) + "vendrola-lote: 4 fotos codificadas.\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lote, ProgressLine, ::testing::Values(
    ProgressCase{"PlainNames", {"a.bmp", "bb.bmp", "c.bmp", "d.bmp"},
                 "\r[1/4] a.bmp\r[2/4] bb.bmp\r[3/4] c.bmp \r[4/4] d.bmp\n"},
    ProgressCase{"WideAndAccented", {"写真.bmp", "b.bmp", "ação.bmp", "d.bmp"},
                 "\r[1/4] 写真.bmp\r[2/4] b.bmp   \r[3/4] ação.bmp\r[4/4] d.bmp   \n"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- The closing line --------------------------------------------------------

struct ClosingCase {
  const char* name;
  std::string command;
  std::vector<std::string> files;  // made as photos, save those named "falta"
  int status;
  // The text that standard error must end with.
  std::string lastLine;
};

void PrintTo(const ClosingCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosingLines : public LoteTest, public ::testing::WithParamInterface<ClosingCase> {};

// A batch whose files are all done ends with one line that says what was
// done to how many photos; one with a failure ends with its count instead.
TEST_P(ClosingLines, SayWhatWasDone) {
  const ClosingCase& c = GetParam();
  std::vector<std::string> args = {c.command};
  // Coding needs an output choice; converting writes next to each source and needs none.
  if (c.command == "codificar") args.insert(args.end(), {"--saida", Path("saida")});
  for (const std::string& name : c.files) {
    // Names starting with "falta" are never created, so those files fail.
    if (!name.starts_with("falta")) WriteBytes(In(name), kPhoto.Build());
    args.push_back(Path(name));
  }
  const Outcome outcome = Run(args, "4711\n");
  EXPECT_EQ(outcome.status, c.status);
  // If the ending is wrong, the whole standard error is printed, and the checks that follow are
  // skipped.
  ASSERT_TRUE(outcome.err.ends_with(c.lastLine)) << outcome.err;
  for (const char* done : {"codificad", "convertid"}) {
    // The stems match both the singular and plural words. find and rfind agree only when the word
    // occurs once or not at all, so no line but the closing one says what was done.
    EXPECT_EQ(outcome.err.find(done), outcome.err.rfind(done)) << outcome.err;
  }
}

// For example, Photos(3) gives foto1.bmp, foto2.bmp and foto3.bmp.
std::vector<std::string> Photos(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("foto" + std::to_string(i) + ".bmp");
  return names;
}

// A batch where every file is done ends with "N foto(s) codificada(s)/convertida(s)", while a
// batch with a failure ends with "X de N arquivos com erro". When the only file fails, the run
// ends with that file's own line and no summary.
INSTANTIATE_TEST_SUITE_P(
    Lote, ClosingLines,
    ::testing::Values(ClosingCase{"OnePhotoCoded", "codificar", Photos(1), kExitOk,
                                  "vendrola-lote: 1 foto codificada.\n"},
                      ClosingCase{"TwoPhotosCoded", "codificar", Photos(2), kExitOk,
                                  "vendrola-lote: 2 fotos codificadas.\n"},
                      // After the last progress line.
                      ClosingCase{"TwentyPhotosCoded", "codificar", Photos(20), kExitOk,
                                  "foto20.bmp\nvendrola-lote: 20 fotos codificadas.\n"},
                      ClosingCase{"OnePhotoConverted", "converter", Photos(1), kExitOk,
                                  "vendrola-lote: 1 foto convertida.\n"},
                      ClosingCase{"ThreePhotosConverted", "converter", Photos(3), kExitOk,
                                  "vendrola-lote: 3 fotos convertidas.\n"},
                      ClosingCase{"OneOfTwoFailed",
                                  "codificar",
                                  {"foto1.bmp", "falta.gif"},
                                  kExitSomeFailed,
                                  "vendrola-lote: 1 de 2 arquivos com erro.\n"},
                      ClosingCase{"TheOnlyOneFailed",
                                  "converter",
                                  {"falta.gif"},
                                  kExitSomeFailed,
                                  "falta.gif: Unknown picture file extension (.gif)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoteTest, HelpGoesToStandardOutputWhateverElseIsGiven) {
  // Help is given even when an unknown option and a file name come with it, and nothing is written
  // to standard error.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"},
           {"codificar", "-h"},
           {"converter", "-j", "2", "--depressa", "--help", "x.jpg"}}) {
    // No input is given: asking for help never reads a password.
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, kExitOk);
    EXPECT_EQ(outcome.out, HelpText());
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(LoteTest, VersionGoesToStandardOutput) {
  // As with help, a file name given alongside does not stop the version from being printed.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"codificar", "--version"}, {"converter", "--version", "x.jpg"}}) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, kExitOk);
    // VENDROLA_VERSION is a string from the build, joined with the text around it at compile time.
    EXPECT_EQ(outcome.out, "vendrola-lote " VENDROLA_VERSION "\n");
    EXPECT_EQ(outcome.err, "");
  }
}

// A wildcard may bring names that look like options, put there by whoever
// can write into the folder: after the first file name, or after "--", every
// argument is a file. The planted password file is never read.
TEST_F(LoteTest, NothingAfterTheFirstNameOrAfterDashDashIsAnOption) {
  // A file whose name is an option that would point the password file at senha.bmp, which holds
  // another number.
  const std::string planted = Path("--senha-arquivo=senha.bmp");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"codificar", "--substituir", "--", "--senha-arquivo=senha.bmp", "foto.bmp",
            "senha.bmp"},
           {"codificar", "--substituir", "foto.bmp", "--senha-arquivo=senha.bmp", "senha.bmp"}}) {
    // Rewritten on each pass, because the pass before coded foto.bmp in place.
    WriteBytes(In("foto.bmp"), kPhoto.Build());
    WriteText(In("senha.bmp"), "31337\n");
    WriteText(planted, "31337\n");
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    // The password comes from standard input. Had the planted option been obeyed, 31337 would have
    // been used and the bytes checked below would differ.
    const Outcome outcome = Run(args, "4711\n");
    fs::current_path(here);
    EXPECT_EQ(outcome.status, kExitSomeFailed);
    // Both names are taken as photos and fail to read, so the summary is 2 of 3. The names appear
    // relative because the working folder was moved.
    EXPECT_EQ(outcome.err, FileLine("--senha-arquivo=senha.bmp", msg::kStreamReadError) +
                               FileLine("senha.bmp", msg::kStreamReadError) +
                               Line(FormatMessage(txt::kSummary, {"2", "3"})))
        << args[2];
    EXPECT_EQ(ReadBytes(In("foto.bmp")), kPhoto.Coded(4711));
  }
}

// ---- Converting ---------------------------------------------------------

class Converting : public LoteTest {
 protected:
  // a.jpg and b.bmp in the test folder, and what the converter window's
  // conversions make of copies of them in a folder of their own.
  void SetUp() override {
    // a.jpg comes from a 9 by 6, 24-bit photo whose BMP is then removed, so a.jpg is the only
    // source of that photo.
    WriteBytes(In("a.bmp"), PlainBmp{"", 9, 6, 24}.Build());
    BmpToJpg(Path("a.bmp"));
    fs::remove(In("a.bmp"));
    WriteBytes(In("b.bmp"), PlainBmp{"", 7, 5, 8}.Build());
    fs::create_directories(In("janela"));
    fs::copy_file(In("a.jpg"), In("janela/a.jpg"));
    fs::copy_file(In("b.bmp"), In("janela/b.bmp"));
    // The window's conversions write next to their sources with the other extension, so
    // janela/a.bmp and janela/b.jpg are the reference files.
    JpgToBmp(Path("janela/a.jpg"));
    BmpToJpg(Path("janela/b.bmp"));
  }
};

TEST_F(Converting, BothWaysAsTheWindowKeepingTheSources) {
  // Without --apagar-origem, both sources are kept, and each output equals the window's.
  const Outcome outcome = Run({"converter", Path("a.jpg"), Path("b.bmp")});
  EXPECT_EQ(outcome.status, kExitOk);
  EXPECT_EQ(outcome.err, "vendrola-lote: 2 fotos convertidas.\n");
  EXPECT_EQ(ReadBytes(In("a.bmp")), ReadBytes(In("janela/a.bmp")));
  EXPECT_EQ(ReadBytes(In("b.jpg")), ReadBytes(In("janela/b.jpg")));
  EXPECT_EQ(ReadBytes(In("a.jpg")), ReadBytes(In("janela/a.jpg")));
  EXPECT_EQ(ReadBytes(In("b.bmp")), ReadBytes(In("janela/b.bmp")));
}

TEST_F(Converting, DeletingSourcesSparesTheFailedOnes) {
  // An upper-case .JPEG copy of a.jpg: its output is C.bmp, the same photo as a.bmp.
  fs::copy_file(In("a.jpg"), In("C.JPEG"));
  WriteText(In("falsa.jpg"), "nada de JPEG");
  WriteText(In("foto.gif"), "GIF89a");
  // With --apagar-origem, every converted source is removed, while the two failed ones stay.
  const Outcome outcome = Run({"converter", "--apagar-origem", Path("falsa.jpg"), Path("a.jpg"),
                               Path("foto.gif"), Path("b.bmp"), Path("C.JPEG")});
  EXPECT_EQ(outcome.status, kExitSomeFailed);
  const auto progress = [&](int n, const std::string& name) {
    return FormatMessage(txt::kProgress, {std::to_string(n), "5", Path(name)}) + "\n";
  };
  // The number in the JPEG error is whatever the decoder reports for this content, fixed here as
  // it comes out. foto.gif fails by its extension alone.
  EXPECT_EQ(outcome.err,
            progress(1, "falsa.jpg") +
                FileLine(Path("falsa.jpg"), FormatMessage(msg::kJpegError, {"53"})) +
                progress(2, "a.jpg") + progress(3, "foto.gif") +
                FileLine(Path("foto.gif"), FormatMessage(msg::kUnknownExtension, {"gif"})) +
                progress(4, "b.bmp") + progress(5, "C.JPEG") +
                Line(FormatMessage(txt::kSummary, {"2", "5"})));
  // a.jpg, b.bmp and C.JPEG are gone, replaced by their outputs, and the failed sources remain.
  EXPECT_EQ(NamesIn(dir_), (std::vector<std::string>{"C.bmp", "a.bmp", "b.jpg", "falsa.jpg",
                                                     "foto.gif", "janela"}));
  EXPECT_EQ(ReadBytes(In("C.bmp")), ReadBytes(In("janela/a.bmp")));
}

// A file that is the source of one conversion and the output of another
// (what "converter *" meets in a folder where an earlier run kept its
// sources): either conversion would lose a photo, the JPEG one or the
// lossless BMP. Neither is done, whatever the order or the number of files
// at work; the other files are converted.
TEST_F(Converting, ASourceThatIsAnothersOutputIsRefusedBeforeAnythingIsWritten) {
  // Each job count runs in a folder of its own, so the order of work cannot change which files are
  // refused.
  for (const char* jobs : {"1", "2", "4", "8"}) {
    const fs::path folder = In(std::string("tarefas-") + jobs);
    fs::create_directories(folder);
    // The name of a file in this pass's folder, in the form the messages use.
    const auto at = [&](const char* name) { return NameOf(folder / name); };
    // p.bmp and p.jpg are each the other's output. r.jpeg converts to r.bmp, which is itself a
    // source. b.bmp collides with nothing.
    fs::copy_file(In("b.bmp"), folder / "p.bmp");
    fs::copy_file(In("a.jpg"), folder / "p.jpg");
    fs::copy_file(In("b.bmp"), folder / "b.bmp");
    fs::copy_file(In("a.jpg"), folder / "r.jpeg");
    fs::copy_file(In("b.bmp"), folder / "r.bmp");
    const std::vector<std::string> files = {at("p.bmp"), at("p.jpg"), at("b.bmp"), at("r.jpeg"),
                                            at("r.bmp")};
    std::vector<std::string> args = {"converter", "--apagar-origem", "-j", jobs};
    args.insert(args.end(), files.begin(), files.end());

    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, kExitSomeFailed) << jobs;
    const auto progress = [&](int n) {
      return FormatMessage(txt::kProgress, {std::to_string(n), "5", files[n - 1]}) + "\n";
    };
    // p.bmp and p.jpg are each refused, naming the other. r.jpeg is refused because its output is
    // the source r.bmp. r.bmp is refused as the output of r.jpeg, even though its own output,
    // r.jpg, collides with nothing. Only b.bmp converts, so the summary is 4 of 5.
    EXPECT_EQ(outcome.err,
              progress(1) +
                  FileLine(files[0], FormatMessage(txt::kOutputIsAnotherSource, {files[1]})) +
                  progress(2) +
                  FileLine(files[1], FormatMessage(txt::kOutputIsAnotherSource, {files[0]})) +
                  progress(3) + progress(4) +
                  FileLine(files[3], FormatMessage(txt::kOutputIsAnotherSource, {files[4]})) +
                  progress(5) +
                  FileLine(files[4], FormatMessage(txt::kSourceIsAnotherOutput, {files[3]})) +
                  Line(FormatMessage(txt::kSummary, {"4", "5"})))
        << jobs;
    // b.bmp was deleted after its conversion, and the four refused sources are untouched.
    EXPECT_EQ(NamesIn(folder),
              (std::vector<std::string>{"b.jpg", "p.bmp", "p.jpg", "r.bmp", "r.jpeg"}))
        << jobs;
    EXPECT_EQ(ReadBytes(folder / "p.bmp"), ReadBytes(In("b.bmp"))) << jobs;
    EXPECT_EQ(ReadBytes(folder / "p.jpg"), ReadBytes(In("a.jpg"))) << jobs;
    EXPECT_EQ(ReadBytes(folder / "r.jpeg"), ReadBytes(In("a.jpg"))) << jobs;
    EXPECT_EQ(ReadBytes(folder / "r.bmp"), ReadBytes(In("b.bmp"))) << jobs;
    // The one conversion done matches the window's conversion of the same photo.
    EXPECT_EQ(ReadBytes(folder / "b.jpg"), ReadBytes(In("janela/b.jpg"))) << jobs;
  }
}

// ---- Several files at once --------------------------------------------------

// A batch that starts from the files `prepare` makes in a folder; "@" in
// its arguments stands for that folder. Each mixes what a file may meet: good
// photos of several sizes, photos that take the window's way, failures,
// names given twice or a second name of one file, leftovers of a killed run,
// and files that an earlier file writes or deletes.
struct ParallelCase {
  const char* name;
  // Fills a fresh folder before the run; the same function serves the serial run and every
  // parallel one.
  void (*prepare)(const fs::path& dir);
  // The command comes first; "-j" and the count are inserted right after it.
  std::vector<std::string> args;
};

void PrintTo(const ParallelCase& c, std::ostream* os) {
  *os << c.name;
}

// A run-length coded photo big enough that reading it takes a while: the
// files after it in a batch reach their saves first.
std::vector<uint8_t> BigRunLengthPhoto() {
  // 2048 by 2048 pixels, 8 bits each, run-length coded.
  constexpr int kSide = 2048;
  vendrola::test::InfoBmp bmp;
  bmp.width = kSide;
  bmp.height = kSide;
  bmp.bitCount = 8;
  bmp.compression = kCompressionRle8;
  // 256 palette entries, each i times 0x010305 kept to 24 bits: i = 1 gives 0x010305, and i = 2
  // gives 0x02060A.
  for (uint32_t i = 0; i < 256; ++i) bmp.table.push_back(i * 0x010305u & 0xFFFFFF);
  for (int row = 0; row < kSide; ++row) {
    // Each row is 2048 / 128 = 16 runs. Each run is a byte pair: the count 128, then the colour
    // index row + run, which wraps within the byte.
    for (int run = 0; run < kSide / 128; ++run) {
      bmp.pixels.push_back(128);
      bmp.pixels.push_back(static_cast<uint8_t>(row + run));
    }
    // The RLE8 end-of-line escape closes each row.
    bmp.pixels.insert(bmp.pixels.end(), {0, 0});
  }
  // The RLE8 end-of-bitmap escape closes the picture.
  bmp.pixels.insert(bmp.pixels.end(), {0, 1});
  // The coded byte count goes in the header: 2048 rows of 16 × 2 + 2 = 34 bytes make 69632, and
  // the end mark adds 2, for 69634 in all.
  bmp.imageSize = static_cast<uint32_t>(bmp.pixels.size());
  return bmp.Build();
}

void PreparePhotos(const fs::path& dir) {
  // Given first in the coding batch, so later files reach their saves before it does.
  WriteBytes(dir / "rle.bmp", BigRunLengthPhoto());
  WriteBytes(dir / "grande.bmp", PlainBmp{"", 700, 500, 24}.Build());
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) {
    WriteBytes(dir / name, kPhoto.Build());
  }
  WriteText(dir / "texto.bmp", "nada de BMP aqui");
  // A second name of b.bmp; the batch must treat it as the same file.
  fs::create_hard_link(dir / "b.bmp", dir / "segundo-b.bmp");
  fs::create_directories(dir / "saida");
  // Leftovers in the output folder and in the folder itself, for coding into a folder and coding
  // in place alike.
  WriteText(dir / "saida" / ".vendrola-m0rt0000.tmp", "metade de uma foto");
  WriteText(dir / ".vendrola-m0rt0001.tmp", "metade de outra");
}

// The same files as the converting tests, with b.bmp at 300 by 200 so its conversion takes longer.
void PrepareConversions(const fs::path& dir) {
  WriteBytes(dir / "a.bmp", PlainBmp{"", 9, 6, 24}.Build());
  BmpToJpg(NameOf(dir / "a.bmp"));
  fs::remove(dir / "a.bmp");
  WriteBytes(dir / "b.bmp", PlainBmp{"", 300, 200, 24}.Build());
  WriteBytes(dir / "d.bmp", PlainBmp{"", 7, 5, 8}.Build());
  fs::copy_file(dir / "a.jpg", dir / "C.JPEG");
  WriteText(dir / "falsa.jpg", "nada de JPEG");
  WriteText(dir / "foto.gif", "GIF89a");
}

class ParallelBatches : public LoteTest, public ::testing::WithParamInterface<ParallelCase> {
 protected:
  // The batch with `jobs` files at work at once, in a new folder; its
  // standard error with "@" for the folder.
  Outcome RunIn(const std::string& jobs, const fs::path& folder) {
    // A folder of its own for each run, filled by the case's prepare before anything else.
    fs::create_directories(folder);
    GetParam().prepare(folder);
    std::vector<std::string> args = {GetParam().args[0], "-j", jobs};
    for (size_t i = 1; i < GetParam().args.size(); ++i) {
      const std::string& a = GetParam().args[i];
      // "@" paths resolve inside this run's folder, so the same case can run in several folders.
      args.push_back(a.starts_with("@") ? NameOf(folder / a.substr(1)) : a);
    }
    Outcome outcome = Run(args, "4711\n");
    // Both the canonical form, which the leftover messages use, and the given form are replaced,
    // so runs in different folders give equal text.
    for (const std::string& name : {NameOf(fs::canonical(folder)), NameOf(folder)}) {
      // Built anew rather than replaced in place, which GCC 12 misreads as
      // an overlapping copy when cross-compiling.
      std::string replaced;
      size_t from = 0;
      // Copies the text between matches, writes "@" for each match, and goes on after the match.
      for (size_t at; (at = outcome.err.find(name, from)) != std::string::npos;) {
        replaced.append(outcome.err, from, at - from);
        replaced += '@';
        from = at + name.size();
      }
      // The text after the last match, and all of it when nothing matched.
      outcome.err = replaced.append(outcome.err, from);
    }
    return outcome;
  }

  // Every file under `folder`, by name, with its bytes.
  static std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& folder) {
    // Keys are paths relative to the folder, in generic form, so trees in different folders
    // compare equal; folders themselves are left out.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) {
        files[entry.path().lexically_relative(folder).generic_string()] = ReadBytes(entry.path());
      }
    }
    return files;
  }
};

TEST_P(ParallelBatches, SayAndWriteWhatOneFileAfterTheOtherDoes) {
  // The run with one job is the reference. Its standard error must not be empty, so the
  // comparisons never pass on empty text alone.
  const Outcome serial = RunIn("1", In("um"));
  EXPECT_NE(serial.err, "");
  for (const char* jobs : {"2", "4", "8"}) {
    const fs::path folder = In(std::string("tarefas-") + jobs);
    // With 2, 4 and 8 jobs, the status, every line of standard error in order and every file
    // written must match the serial run.
    const Outcome parallel = RunIn(jobs, folder);
    EXPECT_EQ(parallel.status, serial.status) << jobs;
    EXPECT_EQ(parallel.err, serial.err) << jobs;
    EXPECT_EQ(Tree(folder), Tree(In("um"))) << jobs;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lote, ParallelBatches,
    ::testing::Values(ParallelCase{"CodingIntoAFolder",
                                   PreparePhotos,
                                   {"codificar", "--saida", "@saida", "@rle.bmp", "@a.bmp",
                                    "@texto.bmp", "@grande.bmp", "@falta.bmp", "@b.bmp", "@./a.bmp",
                                    "@c.bmp", "@segundo-b.bmp", "@d.bmp"}},
                      ParallelCase{"CodingInPlace",
                                   PreparePhotos,
                                   {"codificar", "--substituir", "@grande.bmp", "@rle.bmp",
                                    "@a.bmp", "@segundo-b.bmp", "@texto.bmp", "@./a.bmp", "@b.bmp",
                                    "@c.bmp", "@saida/../d.bmp", "@d.bmp"}},
                      // a.jpg and a.bmp, C.JPEG and C.bmp are each one's source and the
                      // other's output: none of them is converted; b.bmp is, once.
                      ParallelCase{
                          "ConvertingBothWays",
                          PrepareConversions,
                          {"converter", "--apagar-origem", "@b.bmp", "@a.jpg", "@falsa.jpg",
                           "@a.bmp", "@foto.gif", "@C.JPEG", "@d.bmp", "@b.bmp", "@C.bmp"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vendrola::lote
