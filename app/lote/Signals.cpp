#include "Signals.h"

#include <csignal>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>

#include <thread>
#endif

namespace vendrola::lote {
namespace {

struct Watch {
  std::mutex lock;
  std::function<void(int)> report;
};

// Never destroyed: a signal may come while the program is already ending.
Watch& TheWatch() {
  static Watch* const watch = new Watch;
  return *watch;
}

// Runs the latest report. The lock is held on purpose until the process
// ends: a batch that finishes meanwhile must not take its report away while
// it runs.
void Report(int signal) {
  Watch& watch = TheWatch();
  watch.lock.lock();
  if (watch.report) watch.report(signal);
}

#ifndef _WIN32

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A handler would have to do its work with the few calls allowed there,
// while the program may be in the middle of a write or holding a lock. The
// signals are blocked instead, and this thread waits for them.
void WatchSignals(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  Report(signal);
  std::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void StartWatching() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kBreakSignals) sigaddset(&signals, signal);
  // Blocked here before the watcher starts, so that every thread, the
  // watcher included, inherits the block and only sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(WatchSignals, signals).detach();
}

#else

// The console calls this on a thread of its own for Ctrl+C, Ctrl+Break and
// the closing of its window (or of the session).
BOOL WINAPI OnConsoleBreak(DWORD event) {
  int signal = SIGINT;
  switch (event) {
    case CTRL_C_EVENT:
      break;
    case CTRL_BREAK_EVENT:
      signal = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signal = SIGTERM;
      break;
    default:
      return FALSE;
  }
  Report(signal);
  // As abrupt as _exit: no other thread's work is wound up, and the system
  // closes the handles. The status is the one Windows gives a program that
  // Ctrl+C ended.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

void StartWatching() {
  SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
}

#endif

}  // namespace

void CatchBreakSignals(std::function<void(int)> report) {
  {
    Watch& watch = TheWatch();
    const std::lock_guard guard(watch.lock);
    watch.report = std::move(report);
  }
  static std::once_flag started;
  std::call_once(started, StartWatching);
}

}  // namespace vendrola::lote
