#include "Terminal.h"

#include "Signals.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#include <csignal>
#endif

namespace vendrola::lote {
namespace {

#ifdef _WIN32

HANDLE inputHandle() {
  return GetStdHandle(STD_INPUT_HANDLE);
}

DWORD savedMode = 0;

// Ctrl+C while the echo is off must not leave the console silent.
BOOL WINAPI restoreEchoOnBreak(DWORD) {
  SetConsoleMode(inputHandle(), savedMode);
  return FALSE;
}

class EchoOff {
 public:
  EchoOff() {
    active_ = GetConsoleMode(inputHandle(), &savedMode) != 0;
    if (!active_) return;
    SetConsoleCtrlHandler(restoreEchoOnBreak, TRUE);
    SetConsoleMode(inputHandle(), savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  ~EchoOff() {
    if (!active_) return;
    SetConsoleMode(inputHandle(), savedMode);
    SetConsoleCtrlHandler(restoreEchoOnBreak, FALSE);
    // The Enter that ended the line was not echoed either.
    std::fputs("\n", stderr);
  }

 private:
  bool active_ = false;
};

#else

termios savedTerminal;
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal while the echo is off must not leave the terminal silent: put
// the echo back, then let the signal do what it would have done.
extern "C" void restoreEchoOnSignal(int signal) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

class EchoOff {
 public:
  EchoOff() {
    active_ = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    if (!active_) return;
    struct sigaction action {};
    action.sa_handler = restoreEchoOnSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kBreakSignals); ++i) {
      sigaction(kBreakSignals[i], &action, &previous_[i]);
    }
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The Enter that ends the line still moves to the next line.
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    for (size_t i = 0; i < std::size(kBreakSignals); ++i) {
      sigaction(kBreakSignals[i], &previous_[i], nullptr);
    }
  }

 private:
  bool active_ = false;
  struct sigaction previous_[std::size(kBreakSignals)]{};
};

#endif

}  // namespace

SystemConsole::SystemConsole() {
#ifdef _WIN32
  // The companion's texts are UTF-8; the console shows them as such.
  SetConsoleOutputCP(CP_UTF8);
#endif
}

#ifdef _WIN32
// _isatty is true for any character device, NUL included; only a console
// has a console mode.
bool IsConsole(DWORD handle) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(handle), &mode) != 0;
}
#endif

bool SystemConsole::InputIsTerminal() const {
#ifdef _WIN32
  return IsConsole(STD_INPUT_HANDLE);
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

bool SystemConsole::ErrorIsTerminal() const {
#ifdef _WIN32
  return IsConsole(STD_ERROR_HANDLE);
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

std::optional<std::string> SystemConsole::ReadHiddenLine(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  std::string line;
  bool read = false;
  {
    EchoOff quiet;
    read = static_cast<bool>(std::getline(std::cin, line));
  }
  if (!read) return std::nullopt;
  return line;
}

void SystemConsole::CatchInterruptions(std::function<void(int signal)> report) {
  CatchBreakSignals(std::move(report));
}

}  // namespace vendrola::lote
