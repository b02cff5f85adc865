// The built vendrola-lote on POSIX systems: run through the shell, and
// ended by signals in the middle of a batch.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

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

// ---- The user's language ---------------------------------------------------

// The C library's texts of system errors come in the language of the
// locale's messages; the program's own texts, its numbers and its parsing
// stay as they are. The Brazilian locale is made for the test alone, in its
// folder (LOCPATH), from Debian's locale sources; the texts are Debian's
// libc-l10n.
TEST(ProgramLanguage, SystemErrorsComeInTheUsersLanguage) {
  if (!vendrola::test::HaveProgram("localedef") ||
      !fs::exists("/usr/share/locale/pt_BR/LC_MESSAGES/libc.mo")) {
    GTEST_SKIP() << "no localedef, or no Portuguese texts of the C library (libc-l10n)";
  }
  TempFolder folder;
  const fs::path& dir = folder.Path();
  fs::create_directory(dir / "locales");
  ASSERT_EQ(
      vendrola::test::RunProgram("localedef -i pt_BR -f UTF-8 " +
                                 Quoted(dir / "locales" / "pt_BR.UTF-8") + " >/dev/null 2>&1"),
      0);
  const std::string inBrazil =
      "env LOCPATH=" + Quoted(dir / "locales") + " LC_ALL=pt_BR.UTF-8 LANGUAGE= ";
  const fs::path missing = dir / "nada.jpg";
  WriteText(dir / "vazia.txt", "");
  EXPECT_EQ(
      vendrola::test::RunProgram(inBrazil + Quoted(VENDROLA_LOTE_PROGRAM) + " converter " +
                                 Quoted(missing) + " < /dev/null 2> " + Quoted(dir / "erros.txt")),
      kExitSomeFailed);
  EXPECT_EQ(
      ReadText(dir / "erros.txt"),
      FileLine(missing, FormatMessage(msg::kCannotOpenFile,
                                      {missing.string(), "Arquivo ou diretório inexistente"})));

  WriteBytes(dir / "foto.bmp", kPhoto.Build());
  WriteText(dir / "senha.txt", "4711\n");
  EXPECT_EQ(vendrola::test::RunProgram(inBrazil + Quoted(VENDROLA_LOTE_PROGRAM) +
                                       " codificar --substituir " + Quoted(dir / "foto.bmp") +
                                       " < " + Quoted(dir / "senha.txt")),
            kExitOk);
  EXPECT_EQ(ReadBytes(dir / "foto.bmp"), kPhoto.Coded(4711));
}

// ---- Signals in the middle of a batch -----------------------------------------

struct SignalCase {
  const char* name;
  int signal;
  int status;  // as a shell reports it
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

// The signal, and how many photos are at work at once.
class ProgramSignals : public ::testing::TestWithParam<std::tuple<SignalCase, size_t>> {
 protected:
  const SignalCase& Signal() const { return std::get<0>(GetParam()); }
  std::string Jobs() const { return std::to_string(std::get<1>(GetParam())); }

  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

// How many photos are at work at once.
class ProgramSignalsAtWork : public ::testing::TestWithParam<size_t> {
 protected:
  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

// With several photos at work, one may still be under way when every photo
// after it is done.
class ProgramSignalsMidList : public ::testing::Test {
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
TEST_P(ProgramSignals, RemoveTheSavesUnderWayAndSayWhatIsDone) {
  const SignalCase& c = Signal();
  const std::vector<fs::path> inputs = WriteBatch(dir_);
  std::vector<std::string> args = {"codificar", "-j", Jobs(), "--saida", (dir_ / "saida").string()};
  for (const fs::path& input : inputs) args.push_back(input.string());

  int raw = 0;
  const std::string err =
      InterruptAtLine(args, dir_ / "senha.txt", SecondPhotoLine(inputs), c.signal, true, raw);
  if (err == "(no small pipe)") GTEST_SKIP() << "a pipe's size cannot be set";
  ASSERT_TRUE(WIFSIGNALED(raw)) << err;
  EXPECT_EQ(128 + WTERMSIG(raw), c.status);
  const std::vector<bool> done = CheckEndedBatch(dir_, inputs);
  EXPECT_EQ(NamesIn(dir_).size(), kBatchPhotos + 2);
  ExpectInterruptionReport(err, c.signal, inputs, OutputsOf(dir_, inputs), done);
}

// Photos with a second name are written in place. A signal that comes while
// one is written waits for it: each photo whose file changed is reported
// done, and the rest are reported not done.
// Photos of some size, so that the signal comes in the middle of a save.
TEST_P(ProgramSignalsAtWork, ReportSavesInPlaceExactly) {
  constexpr size_t kPhotos = 12;
  const PlainBmp photo{"photo", 1024, 1024, 24};
  fs::create_directory(dir_ / "outros");
  std::vector<std::string> args = {"codificar", "--substituir", "-j", std::to_string(GetParam())};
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

  std::vector<bool> done;
  for (const fs::path& input : inputs) {
    done.push_back(ReadBytes(input) == photo.Coded(4711));
    if (!done.back()) {
      EXPECT_EQ(ReadBytes(input), photo.Build()) << input;
    }
    EXPECT_EQ(ReadBytes(dir_ / "outros" / input.filename()), ReadBytes(input));
  }
  ExpectInterruptionReport(err, SIGINT, inputs, inputs, done);
  EXPECT_TRUE(fs::is_empty(dir_ / "estado" / "vendrola"));
}

// A big photo second among small ones: the small ones after it may be done
// while it is still written. Runs the batch of `inputs` (one big photo,
// second) and sends SIGTERM once every small photo is out, or the big one
// is; checks what is in the output folder and what the program said, and
// returns which photos were done. Nothing when the batch ended first.
std::optional<std::vector<bool>> EndMidList(const fs::path& dir,
                                            const std::vector<fs::path>& inputs,
                                            const PlainBmp& big) {
  std::vector<std::string> args = {"codificar", "-j", "2", "--saida", (dir / "saida").string()};
  for (const fs::path& input : inputs) args.push_back(input.string());
  int errors[2];
  if (::pipe(errors) != 0) {
    ADD_FAILURE() << "no pipe";
    return std::nullopt;
  }
  const pid_t child = StartProgram(args, dir / "senha.txt", errors[1]);
  ::close(errors[1]);
  const auto out = [&](size_t i) { return fs::exists(dir / "saida" / inputs[i].filename()); };
  int raw = 0;
  for (bool waiting = true; waiting; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
    bool smallOnesOut = true;
    for (size_t i = 0; i < inputs.size(); ++i) smallOnesOut = smallOnesOut && (i == 1 || out(i));
    waiting = !smallOnesOut && !out(1) && ::waitpid(child, &raw, WNOHANG) == 0;
  }
  ::kill(child, SIGTERM);
  std::string err;
  char buffer[1024];
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  ::close(errors[0]);
  ::waitpid(child, &raw, 0);
  if (WIFEXITED(raw)) return std::nullopt;
  EXPECT_TRUE(WIFSIGNALED(raw)) << err;
  std::vector<bool> done;
  for (size_t i = 0; i < inputs.size(); ++i) {
    done.push_back(out(i));
    if (done.back()) {
      EXPECT_EQ(ReadBytes(dir / "saida" / inputs[i].filename()),
                (i == 1 ? big : kBatchPhoto).Coded(4711));
    }
  }
  EXPECT_EQ(NamesIn(dir / "saida").size(),
            static_cast<size_t>(std::count(done.begin(), done.end(), true)));
  ExpectInterruptionReport(err, SIGTERM, inputs, OutputsOf(dir, inputs), done);
  return done;
}

// A signal that comes while the big photo alone is at work names it as not
// done, says the ones after it are done, and removes its temporary file.
// When the signal comes is a matter of timing (the big photo may end as
// the small ones do), so the batch runs again until it comes then; every
// run's report must be exact, whatever the signal found.
TEST_F(ProgramSignalsMidList, NameEachPhotoNotDone) {
  const PlainBmp big{"big", 4000, 3000, 24};
  std::vector<fs::path> inputs;
  for (size_t i = 0; i < 4; ++i) {
    inputs.push_back(dir_ / ("foto-" + std::to_string(10 + i) + ".bmp"));
    WriteBytes(inputs.back(), i == 1 ? big.Build() : kBatchPhoto.Build());
  }
  WriteText(dir_ / "senha.txt", "4711\n");
  for (int run = 0; run < 5; ++run) {
    fs::remove_all(dir_ / "saida");
    const std::optional<std::vector<bool>> done = EndMidList(dir_, inputs, big);
    if (HasFailure()) return;
    if (done && !(*done)[1] && (*done)[2]) return;
  }
  GTEST_SKIP() << "no signal came while the big photo alone was at work";
}

// ---- An output that closes in the middle of a batch ---------------------------

// How many photos are at work at once, and whether they are replaced.
class ProgramClosedOutput : public ::testing::TestWithParam<std::tuple<size_t, bool>> {
 protected:
  TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

// Standard error into a pipe whose reader goes away, as with "2>&1 | head":
// SIGPIPE does not end the program in the middle of a save. It stops as on
// a break, each photo done or untouched and no temporary file left, and
// ends with the status the help gives.
TEST_P(ProgramClosedOutput, StopsAsOnABreak) {
  const auto [jobs, replace] = GetParam();
  const std::vector<fs::path> inputs = WriteBatch(dir_);
  std::vector<std::string> args = {"codificar", "-j", std::to_string(jobs)};
  if (replace) {
    args.push_back("--substituir");
  } else {
    args.insert(args.end(), {"--saida", (dir_ / "saida").string()});
  }
  for (const fs::path& input : inputs) args.push_back(input.string());
  // Neither end is inherited as it is: the program's standard error is a
  // copy of the writing end, and the reading end is the test's alone.
  int errors[2];
  ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
  if (::fcntl(errors[1], F_SETPIPE_SZ, 4096) < 0) GTEST_SKIP() << "a pipe's size cannot be set";
  const pid_t child = StartProgram(args, dir_ / "senha.txt", errors[1]);
  ::close(errors[1]);
  std::string err;
  char buffer[1024];
  for (ssize_t n; err.find(SecondPhotoLine(inputs) + "\n") == std::string::npos &&
                  (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<size_t>(n));
  }
  ::close(errors[0]);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), kExitOutputClosed);
  if (!replace) {
    CheckEndedBatch(dir_, inputs);
    EXPECT_EQ(NamesIn(dir_).size(), kBatchPhotos + 2);
    return;
  }
  size_t done = 0;
  for (const fs::path& input : inputs) {
    const std::vector<uint8_t> now = ReadBytes(input);
    if (now == kBatchPhoto.Coded(4711)) {
      ++done;
    } else {
      EXPECT_EQ(now, kBatchPhoto.Build()) << input;
    }
  }
  EXPECT_GE(done, 1u);
  EXPECT_LT(done, kBatchPhotos);
  EXPECT_EQ(NamesIn(dir_).size(), kBatchPhotos + 1);
}

INSTANTIATE_TEST_SUITE_P(Lote, ProgramClosedOutput,
                         ::testing::Combine(::testing::Values(size_t{1}, size_t{2}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return "j" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_replacing" : "_into_a_folder");
                         });

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lote, ProgramSignals, ::testing::Combine(::testing::Values(
    SignalCase{"SIGINT",  SIGINT,  130},
    SignalCase{"SIGTERM", SIGTERM, 143},
    SignalCase{"SIGHUP",  SIGHUP,  129}),
    ::testing::Values(size_t{1}, size_t{4})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_j" +
             std::to_string(std::get<1>(info.param));
    });
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lote, ProgramSignalsAtWork, ::testing::Values(size_t{1}, size_t{4}),
                         [](const auto& info) { return "j" + std::to_string(info.param); });

}  // namespace
}  // namespace vendrola::lote
