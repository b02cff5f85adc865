#include "app/lote/SystemConsole.h"

#include <iostream>
#include <mutex>

#include "app/lote/SystemConsoleSystem.h"

namespace vendrola::lote {
namespace {

struct Watch {
  std::mutex lock;
  std::function<void(int)> report;
};

// Never destroyed: a break may come while the program is already ending.
Watch& TheWatch() {
  static Watch* const watch = new Watch;
  return *watch;
}

// The echo stays off only while a line is read, and comes back whatever
// ends the reading.
class EchoOff {
 public:
  EchoOff() : active_(console_system::HideEcho()) {}
  ~EchoOff() {
    if (active_) console_system::ShowEcho();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_;
};

}  // namespace

void ReportBreak(int signal) {
  // The lock is held on purpose until the process ends: a batch that
  // finishes meanwhile must not take its report away while it runs.
  Watch& watch = TheWatch();
  watch.lock.lock();
  if (watch.report) watch.report(signal);
}

struct SystemConsole::Output {
  Output() { console_system::UseConsoleOutput(); }
  ~Output() { console_system::RestoreOutput(); }
};

SystemConsole::SystemConsole() {
  static std::once_flag watching;
  std::call_once(watching, console_system::WatchBreaks);
  console_system::UseUserLanguage();
  output_ = std::make_unique<Output>();
}

SystemConsole::~SystemConsole() = default;

bool SystemConsole::InputIsTerminal() const {
  return console_system::InputIsTerminal();
}

bool SystemConsole::ErrorIsTerminal() const {
  return console_system::ErrorIsTerminal();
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
  Watch& watch = TheWatch();
  const std::lock_guard guard(watch.lock);
  watch.report = std::move(report);
}

std::vector<std::string> SystemConsole::Arguments(int argc, char** argv) {
  return console_system::Arguments(argc, argv);
}

}  // namespace vendrola::lote
