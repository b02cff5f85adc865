// The built vendrola-lote on POSIX systems: run through the shell, and
// ended by signals in the middle of a batch.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/lote/LoteProgramSupport.h"

namespace vendrola::lote {
namespace test {

std::string InTextMode(const std::string& text) {
  return text;
}

const char* const kEndlessInput = "/dev/zero";

}  // namespace test

namespace {
using namespace test;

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

// Runs the program with standard error into a pipe (of one page when
// `smallPipe`), sends it `signal` once standard error shows `line`, and
// returns all it said; `raw` is its wait status.
std::string InterruptAtLine(const std::vector<std::string>& args, const fs::path& input,
                            const std::string& line, int signal, bool smallPipe, int& raw) {
  int errors[2];
  if (::pipe(errors) != 0) return "(no pipe)";
  if (smallPipe && ::fcntl(errors[1], F_SETPIPE_SZ, 4096) < 0) return "(no small pipe)";
  const pid_t child = StartProgram(args, input, errors[1]);
  ::close(errors[1]);
  std::string err;
  const auto readSome = [&] {
    char buffer[1024];
    const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
    if (n > 0) err.append(buffer, static_cast<size_t>(n));
    return n > 0;
  };
  while (err.find(line + "\n") == std::string::npos && readSome()) {
  }
  ::kill(child, signal);
  while (readSome()) {
  }
  ::close(errors[0]);
  ::waitpid(child, &raw, 0);
  return err;
}

// The program ends as the signal would, having said what was done.
TEST_P(ProgramSignals, RemoveTheSaveUnderWayAndSayWhatIsDone) {
  const SignalCase& c = GetParam();
  const std::vector<fs::path> inputs = WriteBatch(dir_);
  std::vector<std::string> args = {"codificar", "--saida", (dir_ / "saida").string()};
  for (const fs::path& input : inputs) args.push_back(input.string());

  int raw = 0;
  const std::string err =
      InterruptAtLine(args, dir_ / "senha.txt", SecondPhotoLine(inputs), c.signal, true, raw);
  if (err == "(no small pipe)") GTEST_SKIP() << "a pipe's size cannot be set";
  ASSERT_TRUE(WIFSIGNALED(raw)) << err;
  EXPECT_EQ(128 + WTERMSIG(raw), c.status);
  const size_t done = CheckEndedBatch(dir_, inputs);
  EXPECT_EQ(NamesIn(dir_).size(), kBatchPhotos + 2);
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

  int raw = 0;
  const std::string err = InterruptAtLine(
      args, dir_ / "senha.txt",
      FormatMessage(txt::kProgress, {"2", std::to_string(kPhotos), inputs[1].string()}), SIGINT,
      false, raw);
  ::unsetenv("XDG_STATE_HOME");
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

}  // namespace
}  // namespace vendrola::lote
