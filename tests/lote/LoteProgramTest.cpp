// The built vendrola-lote with a password on its real standard input: no
// terminal, so no prompt, and the first line is the password.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#else
#include "SystemWindows.h"
#endif

#include "LoteFixtures.h"
#include "Messages.h"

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

// Standard error is in text mode: on Windows each line ends in "\r\n".
std::string InTextMode(const std::string& text) {
#ifdef _WIN32
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
#else
  return text;
#endif
}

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
  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

TEST_P(ProgramStandardInput, TakesThePasswordFromTheFirstLine) {
  const StandardInputCase& c = GetParam();
  WriteBytes(dir_ / "foto.bmp", kPhoto.Build());
  WriteText(dir_ / "entrada.txt", c.input);

  const int status =
      RunProgram("codificar --saida " + Quoted(dir_ / "saida") + " " + Quoted(dir_ / "foto.bmp"),
                 c.inputFile ? fs::path(c.inputFile) : dir_ / "entrada.txt", dir_ / "erros.txt");
  EXPECT_EQ(status, c.status);
  const std::vector<uint8_t> errors = ReadBytes(dir_ / "erros.txt");
  EXPECT_EQ(std::string(errors.begin(), errors.end()), InTextMode(c.err));
  if (c.status == kExitOk) {
    EXPECT_EQ(ReadBytes(dir_ / "saida" / "foto.bmp"), kPhoto.Coded(4711));
  } else {
    EXPECT_FALSE(fs::exists(dir_ / "saida"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lote, ProgramStandardInput,
    ::testing::Values(
        StandardInputCase{"Password", "4711\n1234\n", kExitOk, ""},
        StandardInputCase{"Empty", "", kExitNothingDone, Line(txt::kEnterPassword)},
        StandardInputCase{"NotANumber", "senha\n", kExitNothingDone, Line(txt::kPasswordNotANumber)}
#ifndef _WIN32
        ,
        StandardInputCase{"Endless", "", kExitNothingDone, Line(txt::kPasswordTooLong), "/dev/zero"}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

// Photos above 16 MiB take the program's own path for whole-photo memory,
// which keeps freed blocks for the next photo: each photo of a batch of two
// sizes must still come out exactly, whatever the previous one left behind.
TEST(ProgramBigPhotos, ABatchOfTwoSizesCodesEachExactlyAndRestoresIt) {
  TempFolder folder;
  const fs::path& dir = folder.Path();
  const PlainBmp big{"big", 2400, 2400, 24};
  const PlainBmp tall{"tall", 2000, -3000, 24};
  ASSERT_GT(big.Stride() * big.Rows(), size_t{16} << 20);
  ASSERT_GT(tall.Stride() * tall.Rows(), size_t{16} << 20);
  WriteBytes(dir / "a.bmp", big.Build());
  WriteBytes(dir / "b.bmp", tall.Build());
  WriteBytes(dir / "c.bmp", big.Build());
  WriteText(dir / "senha.txt", "4711\n");
  WriteText(dir / "vazia.txt", "");
  const std::string photos =
      Quoted(dir / "a.bmp") + " " + Quoted(dir / "b.bmp") + " " + Quoted(dir / "c.bmp");

  ASSERT_EQ(RunProgram("codificar --senha-arquivo " + Quoted(dir / "senha.txt") + " --saida " +
                           Quoted(dir / "saida") + " " + photos,
                       dir / "vazia.txt", dir / "erros.txt"),
            kExitOk);
  EXPECT_EQ(ReadBytes(dir / "saida" / "a.bmp"), big.Coded(4711));
  EXPECT_EQ(ReadBytes(dir / "saida" / "b.bmp"), tall.Coded(4711));
  EXPECT_EQ(ReadBytes(dir / "saida" / "c.bmp"), big.Coded(4711));

  ASSERT_EQ(RunProgram("codificar --substituir " + Quoted(dir / "saida" / "b.bmp") + " " +
                           Quoted(dir / "saida" / "a.bmp"),
                       dir / "senha.txt", dir / "erros.txt"),
            kExitOk);
  EXPECT_EQ(ReadBytes(dir / "saida" / "a.bmp"), big.Build());
  EXPECT_EQ(ReadBytes(dir / "saida" / "b.bmp"), tall.Build());
}

// ---- A batch ended in its middle ---------------------------------------------

// A real batch, ended after its first photo is done and long before its
// last: its standard error is a pipe of one page that the test stops
// reading, so the progress lines (long names make them long) hold the batch
// back. Every finished output must be whole, the save under way must leave
// nothing, and the program says what was done.
constexpr size_t kBatchPhotos = 200;
const PlainBmp kBatchPhoto{"photo", 64, 64, 24};

// Writes the batch's photos into `dir`, and its password; returns the photos.
std::vector<fs::path> WriteBatch(const fs::path& dir) {
  std::vector<fs::path> inputs;
  for (size_t i = 0; i < kBatchPhotos; ++i) {
    inputs.push_back(dir / ("foto-com-um-nome-comprido-para-encher-a-saida-de-erros-" +
                            std::to_string(1000 + i) + ".bmp"));
    WriteBytes(inputs.back(), kBatchPhoto.Build());
  }
  WriteText(dir / "senha.txt", "4711\n");
  return inputs;
}

// The line that shows the batch at work on its second photo.
std::string SecondPhotoLine(const std::vector<fs::path>& inputs) {
  return FormatMessage(txt::kProgress, {"2", std::to_string(kBatchPhotos), inputs[1].string()});
}

// How many photos the ended batch finished, each checked whole, with nothing
// else in the output folder and the inputs untouched.
size_t CheckEndedBatch(const fs::path& dir, const std::vector<fs::path>& inputs) {
  size_t done = 0;
  while (done < kBatchPhotos && fs::exists(dir / "saida" / inputs[done].filename())) ++done;
  EXPECT_GE(done, 1u);
  EXPECT_LT(done, kBatchPhotos);
  for (size_t i = 0; i < done; ++i) {
    EXPECT_EQ(ReadBytes(dir / "saida" / inputs[i].filename()), kBatchPhoto.Coded(4711)) << i;
  }
  EXPECT_EQ(FolderContents(dir / "saida").size(), done);
  for (const fs::path& input : inputs) EXPECT_EQ(ReadBytes(input), kBatchPhoto.Build());
  return done;
}

// What the batch says last, once `done` of its photos are: what ended it,
// the counts, the save it abandoned if one was under way, and where a new
// run must start.
void ExpectInterruptionReport(const std::string& err, const std::string& signal,
                              const fs::path& dir, const std::vector<fs::path>& inputs,
                              size_t done) {
  ASSERT_LT(done, kBatchPhotos);
  const std::string counts =
      InTextMode(Line(FormatMessage(txt::kInterrupted, {signal})) +
                 Line(FormatMessage(txt::kInterruptedCounts,
                                    {std::to_string(done), std::to_string(kBatchPhotos), "0"})));
  const std::string rest = InTextMode(Line(
      FormatMessage(txt::kNotDone, {std::to_string(kBatchPhotos - done), inputs[done].string()})));
  const std::string abandoned =
      InTextMode(FileLine(dir / "saida" / inputs[done].filename(), txt::kSaveAbandoned));
  EXPECT_TRUE(err.ends_with(counts + rest) || err.ends_with(counts + abandoned + rest)) << err;
}

#ifndef _WIN32

// ---- Signals in the middle of a batch -----------------------------------------

struct SignalCase {
  const char* name;
  int signal;
  int status;  // as a shell reports it
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramSignals : public ::testing::TestWithParam<SignalCase> {
 protected:
  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

// Starts the program with standard input from `input` and standard error
// into `errors`, standard output thrown away.
pid_t StartProgram(const std::vector<std::string>& args, const fs::path& input, int errors) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const int in = ::open(input.c_str(), O_RDONLY);
  const int nowhere = ::open("/dev/null", O_WRONLY);
  if (in < 0 || nowhere < 0 || ::dup2(in, 0) < 0 || ::dup2(nowhere, 1) < 0 ||
      ::dup2(errors, 2) < 0) {
    ::_exit(127);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(VENDROLA_LOTE_PROGRAM));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The program ends as the signal would, having said what was done.
TEST_P(ProgramSignals, RemoveTheSaveUnderWayAndSayWhatIsDone) {
  const SignalCase& c = GetParam();
  const std::vector<fs::path> inputs = WriteBatch(dir_);
  std::vector<std::string> args = {"codificar", "--saida", (dir_ / "saida").string()};
  for (const fs::path& input : inputs) args.push_back(input.string());

  int errors[2];
  ASSERT_EQ(::pipe(errors), 0);
  if (::fcntl(errors[1], F_SETPIPE_SZ, 4096) < 0) GTEST_SKIP() << "a pipe's size cannot be set";
  const pid_t child = StartProgram(args, dir_ / "senha.txt", errors[1]);
  ASSERT_GT(child, 0);
  ::close(errors[1]);
  std::string err;
  const auto readSome = [&] {
    char buffer[1024];
    const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
    if (n > 0) err.append(buffer, static_cast<size_t>(n));
    return n > 0;
  };
  const std::string second = SecondPhotoLine(inputs) + "\n";
  while (err.find(second) == std::string::npos && readSome()) {
  }
  ::kill(child, c.signal);
  while (readSome()) {
  }
  ::close(errors[0]);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);

  ASSERT_TRUE(WIFSIGNALED(raw)) << err;
  EXPECT_EQ(128 + WTERMSIG(raw), c.status);
  const size_t done = CheckEndedBatch(dir_, inputs);
  EXPECT_EQ(FolderContents(dir_).size(), kBatchPhotos + 2);
  ExpectInterruptionReport(err, c.name, dir_, inputs, done);
}

// Photos with a second name are written in place. A signal that comes while
// one is written waits for it: each photo whose file changed is reported
// done, and the new run is told to start at the first one still plain.
// Photos of some size, so that the signal comes in the middle of a save.
TEST_F(ProgramSignals, ReportSavesInPlaceExactly) {
  constexpr size_t kPhotos = 12;
  const PlainBmp photo{"photo", 1024, 1024, 24};
  fs::create_directory(dir_ / "outros");
  std::vector<std::string> args = {"codificar", "--substituir"};
  std::vector<fs::path> inputs;
  for (size_t i = 0; i < kPhotos; ++i) {
    inputs.push_back(dir_ / ("foto-" + std::to_string(10 + i) + ".bmp"));
    WriteBytes(inputs.back(), photo.Build());
    fs::create_hard_link(inputs.back(), dir_ / "outros" / inputs.back().filename());
    args.push_back(inputs.back().string());
  }
  WriteText(dir_ / "senha.txt", "4711\n");
  ::setenv("XDG_STATE_HOME", (dir_ / "estado").c_str(), 1);

  int errors[2];
  ASSERT_EQ(::pipe(errors), 0);
  const pid_t child = StartProgram(args, dir_ / "senha.txt", errors[1]);
  ::unsetenv("XDG_STATE_HOME");
  ASSERT_GT(child, 0);
  ::close(errors[1]);
  std::string err;
  const auto readSome = [&] {
    char buffer[1024];
    const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
    if (n > 0) err.append(buffer, static_cast<size_t>(n));
    return n > 0;
  };
  const std::string second =
      FormatMessage(txt::kProgress, {"2", std::to_string(kPhotos), inputs[1].string()}) + "\n";
  while (err.find(second) == std::string::npos && readSome()) {
  }
  ::kill(child, SIGINT);
  while (readSome()) {
  }
  ::close(errors[0]);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFSIGNALED(raw)) << err;

  size_t done = 0;
  while (done < kPhotos && ReadBytes(inputs[done]) == photo.Coded(4711)) ++done;
  for (size_t i = done; i < kPhotos; ++i) EXPECT_EQ(ReadBytes(inputs[i]), photo.Build()) << i;
  for (const fs::path& input : inputs) {
    EXPECT_EQ(ReadBytes(dir_ / "outros" / input.filename()), ReadBytes(input));
  }
  ASSERT_LT(done, kPhotos);
  const std::string counts = Line(
      FormatMessage(txt::kInterruptedCounts, {std::to_string(done), std::to_string(kPhotos), "0"}));
  const std::string rest =
      Line(FormatMessage(txt::kNotDone, {std::to_string(kPhotos - done), inputs[done].string()}));
  const std::string abandoned = FileLine(inputs[done], txt::kSaveAbandoned);
  EXPECT_TRUE(err.ends_with(counts + rest) || err.ends_with(counts + abandoned + rest)) << err;
  EXPECT_TRUE(fs::is_empty(dir_ / "estado" / "vendrola"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lote, ProgramSignals, ::testing::Values(
    SignalCase{"SIGINT",  SIGINT,  130},
    SignalCase{"SIGTERM", SIGTERM, 143},
    SignalCase{"SIGHUP",  SIGHUP,  129}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

#else

// On Windows: ended from outside, or by Ctrl+C on its console.
class ProgramEndedMidBatch : public ::testing::Test {
 protected:
  ~ProgramEndedMidBatch() override {
    if (errors_) CloseHandle(errors_);
    if (child_.hProcess) {
      TerminateProcess(child_.hProcess, 1);
      WaitForSingleObject(child_.hProcess, INFINITE);
      CloseHandle(child_.hProcess);
      CloseHandle(child_.hThread);
    }
  }

  // Starts the batch on the test's console, in a process group of its own or
  // in the test's, and returns once it is at work on its second photo.
  void StartAndWaitForTheSecondPhoto(bool ownGroup = true) {
    inputs_ = WriteBatch(dir_);
    std::wstring command = L"\"" + fs::path(VENDROLA_LOTE_PROGRAM).wstring() +
                           L"\" codificar --saida \"" + (dir_ / "saida").wstring() + L"\"";
    for (const fs::path& input : inputs_) command += L" \"" + input.wstring() + L"\"";

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE errorsWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&errors_, &errorsWrite, &inherit, 4096));
    SetHandleInformation(errors_, HANDLE_FLAG_INHERIT, 0);
    const HANDLE input = CreateFileW((dir_ / "senha.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
    const HANDLE nowhere =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = nowhere;
    startup.hStdError = errorsWrite;
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        ownGroup ? CREATE_NEW_PROCESS_GROUP : 0, nullptr, nullptr,
                                        &startup, &child_);
    CloseHandle(errorsWrite);
    CloseHandle(input);
    CloseHandle(nowhere);
    ASSERT_TRUE(started);
    const std::string second = SecondPhotoLine(inputs_);
    while (err_.find(second) == std::string::npos && ReadSome()) {
    }
  }

  // Reads what the program says to its end, waits for it to end and returns
  // its exit status.
  DWORD Finish() {
    while (ReadSome()) {
    }
    EXPECT_EQ(WaitForSingleObject(child_.hProcess, 60000), DWORD{WAIT_OBJECT_0});
    DWORD status = 0;
    GetExitCodeProcess(child_.hProcess, &status);
    return status;
  }

  bool ReadSome() {
    char buffer[1024];
    DWORD n = 0;
    if (!ReadFile(errors_, buffer, sizeof buffer, &n, nullptr) || n == 0) return false;
    err_.append(buffer, n);
    return true;
  }

  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
  std::vector<fs::path> inputs_;
  HANDLE errors_ = nullptr;
  PROCESS_INFORMATION child_{};
  std::string err_;
};

// Ended from outside, as the task manager does: nothing can run any more,
// and still the save under way leaves no file behind.
TEST_F(ProgramEndedMidBatch, KilledLeavesWholeOutputsAndNothingElse) {
  StartAndWaitForTheSecondPhoto();
  ASSERT_TRUE(TerminateProcess(child_.hProcess, 9));
  EXPECT_EQ(Finish(), 9u);
  CheckEndedBatch(dir_, inputs_);
}

// The test ignores the console's Ctrl+C itself; the program it starts gets it.
BOOL WINAPI IgnoreConsoleBreak(DWORD) {
  return TRUE;
}

// Ctrl+C typed on its console: the program also says what it did and where a
// new run must start, and ends with the status of a console break.
TEST_F(ProgramEndedMidBatch, CtrlCOnItsConsoleSaysWhatIsDone) {
  // The test and the program share a console of their own.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  ASSERT_TRUE(SetConsoleCtrlHandler(IgnoreConsoleBreak, TRUE));
  StartAndWaitForTheSecondPhoto(/*ownGroup=*/false);
  // Typed as a user would: the console turns it into Ctrl+C for every
  // program on it.
  const HANDLE console =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  INPUT_RECORD keys[2] = {};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = 'C';
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L'C' - 64;
    keys[i].Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  }
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(console, keys, 2, &written));
  CloseHandle(console);
  EXPECT_EQ(Finish(), DWORD{STATUS_CONTROL_C_EXIT}) << err_;
  SetConsoleCtrlHandler(IgnoreConsoleBreak, FALSE);
  const size_t done = CheckEndedBatch(dir_, inputs_);
  ExpectInterruptionReport(err_, "SIGINT", dir_, inputs_, done);
}

#endif

}  // namespace
}  // namespace vendrola::lote
