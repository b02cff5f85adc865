#include "app/lote/SystemConsole.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <vector>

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

// Passes what the program writes on to the stream's own buffer, and takes a
// write that fails (the reader of a pipe is gone, a disk is full) for a
// break: a batch whose report nobody can read any more stops as it would on
// Ctrl+C, rather than going on unseen or being ended in the middle of a
// save by SIGPIPE.
class WatchedBuffer final : public std::streambuf {
 public:
  explicit WatchedBuffer(std::streambuf* inner) : inner_(inner) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    return Written(!traits_type::eq_int_type(inner_->sputc(traits_type::to_char_type(c)),
                                             traits_type::eof()))
               ? c
               : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const std::streamsize written = inner_->sputn(text, count);
    Written(written == count);
    return written;
  }
  int sync() override { return Written(inner_->pubsync() == 0) ? 0 : -1; }

 private:
  static bool Written(bool written) {
    static std::atomic<bool> broken{false};
    if (!written && !broken.exchange(true)) console_system::BreakForClosedOutput();
    return written;
  }

  std::streambuf* inner_;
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
  Output() {
    console_system::UseConsoleOutput();
    for (std::ostream* stream : {&std::cout, &std::cerr}) {
      watched.push_back({stream, stream->rdbuf(), nullptr});
      watched.back().buffer = std::make_unique<WatchedBuffer>(watched.back().previous);
      stream->rdbuf(watched.back().buffer.get());
    }
  }
  ~Output() {
    for (Watched& w : watched) {
      w.stream->flush();
      w.stream->rdbuf(w.previous);
    }
    console_system::RestoreOutput();
  }

  struct Watched {
    std::ostream* stream;
    std::streambuf* previous;
    std::unique_ptr<WatchedBuffer> buffer;
  };
  std::vector<Watched> watched;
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
