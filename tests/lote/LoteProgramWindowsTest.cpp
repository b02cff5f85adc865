// The built vendrola-lote on Windows: run through cmd, and ended from
// outside or by Ctrl+C on its console in the middle of a batch.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "core/SafeSave.h"
#include "core/SystemWindows.h"
#include "tests/lote/LoteProgramSupport.h"

namespace vendrola::lote {
namespace test {

std::string InTextMode(const std::string& text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  // The program started from here shares this console, and writes to a
  // file or a pipe in its output code page.
  const UINT page = GetConsoleOutputCP();
  if (page == 0 || page == CP_UTF8 || lines.empty()) return lines;
  const std::wstring wide = WideName(lines);
  const int size = static_cast<int>(wide.size());
  const int bytes = WideCharToMultiByte(page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string paged(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(page, 0, wide.data(), size, paged.data(), bytes, nullptr, nullptr);
  return paged;
}

const char* const kEndlessInput = nullptr;

}  // namespace test

namespace {
using namespace test;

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
  // Killed in the instant its new file was kept but not yet moved, a save
  // leaves that hidden file, or the old one set aside, for the next save
  // into the folder to remove; as the next run would, the test sweeps.
  RemoveLeftoverTemporaries((dir_ / "saida").string());
  CheckEndedBatch(dir_, inputs_);
}

// Standard error into a pipe whose reader goes away: the writes fail, and
// the program stops as on a break, with the status the help gives.
TEST_F(ProgramEndedMidBatch, ClosedOutputStopsAsOnABreak) {
  StartAndWaitForTheSecondPhoto();
  CloseHandle(errors_);
  errors_ = nullptr;
  EXPECT_EQ(Finish(), DWORD{kExitOutputClosed});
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
  const std::vector<bool> done = CheckEndedBatch(dir_, inputs_);
  ExpectInterruptionReport(err_, SIGINT, inputs_, OutputsOf(dir_, inputs_), done);
}

}  // namespace
}  // namespace vendrola::lote
