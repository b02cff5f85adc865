#include "Signals.h"

#ifndef _WIN32

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vendrola::lote {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Watch {
  std::mutex lock;
  std::function<void(int)> report;
};

// Never destroyed: a signal may come while the program is already ending.
Watch& TheWatch() {
  static Watch* const watch = new Watch;
  return *watch;
}

// A handler would have to do its work with the few calls allowed there,
// while the program may be in the middle of a write or holding a lock. The
// signals are blocked instead, and this thread waits for them.
void WatchSignals(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  // Held on purpose until the end: a batch that finishes meanwhile must not
  // take its report away while it runs.
  Watch& watch = TheWatch();
  watch.lock.lock();
  if (watch.report) watch.report(signal);
  std::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void CatchBreakSignals(std::function<void(int)> report) {
  {
    Watch& watch = TheWatch();
    const std::lock_guard guard(watch.lock);
    watch.report = std::move(report);
  }
  static std::once_flag started;
  std::call_once(started, [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kBreakSignals) sigaddset(&signals, signal);
    // Blocked here before the watcher starts, so that every thread, the
    // watcher included, inherits the block and only sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(WatchSignals, signals).detach();
  });
}

}  // namespace vendrola::lote

#else

namespace vendrola::lote {

void CatchBreakSignals(std::function<void(int)>) {}

}  // namespace vendrola::lote

#endif
