// The console on POSIX systems: a terminal's echo through termios, and
// breaks as signals, taken by a thread of their own.

#include <libintl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <thread>

#include "app/lote/ExitStatus.h"
#include "app/lote/SystemConsoleSystem.h"

namespace vendrola::lote::console_system {
namespace {

static_assert(SIGPIPE == kOutputClosedSignal);

// The breaks, reported but SIGQUIT (Ctrl+\), which asks for a core dump and
// so is left to do just that, once the echo is back. SIGPIPE is among them
// only as BreakForClosedOutput sends it: blocked in every thread, it never
// ends the program, and a write to a pipe whose reader is gone fails with
// EPIPE instead, for the output's watch to see.
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

termios savedTerminal;
std::atomic<bool> echoHidden{false};

// A handler would have to do its work with the few calls allowed there,
// while the program may be in the middle of a write or holding a lock. The
// signals are blocked instead, and this thread waits for them.
void TakeBreaks(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  // A break while the password is typed must not leave the terminal silent.
  if (echoHidden) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  if (signal != SIGQUIT) ReportBreak(signal);
  if (signal == SIGPIPE) _exit(kExitOutputClosed);
  std::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void WatchBreaks() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kBreakSignals) sigaddset(&signals, signal);
  // Blocked here before the watcher starts, so that every thread, the
  // watcher included, inherits the block and only sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(TakeBreaks, signals).detach();
}

bool InputIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

bool ErrorIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

bool HideEcho() {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  termios quiet = savedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // The Enter that ends the line still moves to the next line.
  quiet.c_lflag |= ECHONL;
  echoHidden = true;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  return true;
}

void ShowEcho() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  echoHidden = false;
}

void UseUserLanguage() {
  setlocale(LC_MESSAGES, "");
  // In UTF-8, as every text of the program, whatever the locale's
  // character set (LC_CTYPE stays "C", which would make "ó" a "?").
  bind_textdomain_codeset("libc", "UTF-8");
}

// Terminals here take the program's UTF-8 as it is.
void UseConsoleOutput() {}
void RestoreOutput() {}

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void BreakForClosedOutput() {
  // To the process, where only the watching thread takes it.
  kill(getpid(), SIGPIPE);
}

}  // namespace vendrola::lote::console_system
