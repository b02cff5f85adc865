// The console on Windows: its modes, its break events, and the program's
// UTF-8 texts written to it as UTF-16.

#include "core/SystemWindows.h"
// windows.h first: shellapi.h relies on it.
#include <shellapi.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <thread>

#include "app/lote/ExitStatus.h"
#include "app/lote/SystemConsoleSystem.h"
#include "core/FileNames.h"

namespace vendrola::lote::console_system {
namespace {

HANDLE InputHandle() {
  return GetStdHandle(STD_INPUT_HANDLE);
}

// _isatty is true for any character device, NUL included; only a console
// has a console mode.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

DWORD savedMode = 0;
std::atomic<bool> echoHidden{false};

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
  // A break while the password is typed must not leave the console silent.
  if (echoHidden) SetConsoleMode(InputHandle(), savedMode);
  ReportBreak(signal);
  // As abrupt as _exit: no other thread's work is wound up, and the system
  // closes the handles. The status is the one Windows gives a program that
  // Ctrl+C ended.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// The length of `text` up to the last whole UTF-8 character: a character cut
// by the end of the buffer waits for the rest of its bytes.
size_t WholeCharacters(const char* text, size_t length) {
  size_t start = length;
  // Back over at most three continuation bytes to the start of the last
  // character.
  while (start > 0 && length - start < 4 &&
         (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) return length;
  const auto lead = static_cast<unsigned char>(text[start - 1]);
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length - (start - 1) >= need ? length : start - 1;
}

// A stream buffer of the program's UTF-8 that passes on whole characters
// only, keeping the bytes of one that a write cut off for the next: each
// kind below says how a run of whole characters goes out.
class CharacterBuffer : public std::streambuf {
 public:
  CharacterBuffer() { setp(buffer_, buffer_ + kSize); }

 protected:
  int_type overflow(int_type c) override {
    if (!Write()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Write() ? 0 : -1; }

  // Passes the whole characters held on; false when that failed.
  bool Write() {
    const size_t held = static_cast<size_t>(pptr() - pbase());
    const size_t whole = WholeCharacters(pbase(), held);
    const bool ok = whole == 0 || Pass(std::string(pbase(), whole));
    std::memmove(buffer_, buffer_ + whole, held - whole);
    setp(buffer_, buffer_ + kSize);
    pbump(static_cast<int>(held - whole));
    return ok;
  }

 private:
  virtual bool Pass(const std::string& characters) = 0;

  static constexpr size_t kSize = 1024;
  char buffer_[kSize];
};

// Writes the program's UTF-8 to a console as the characters they are. The
// C runtime's own writes would pass the bytes to the console's code page,
// which shows "é" as "Ã©".
class ConsoleBuffer final : public CharacterBuffer {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { Write(); }

 private:
  bool Pass(const std::string& characters) override {
    const std::wstring wide = WideName(characters);
    const wchar_t* next = wide.data();
    for (size_t left = wide.size(); left > 0;) {
      DWORD written = 0;
      if (!WriteConsoleW(console_, next, static_cast<DWORD>(left), &written, nullptr) ||
          written == 0) {
        return false;
      }
      next += written;
      left -= written;
    }
    return true;
  }

  HANDLE console_;
};

// UTF-8 text in the given code page.
std::string InCodePage(const std::string& text, UINT codePage) {
  const std::wstring wide = WideName(text);
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, result.data(), bytes, nullptr, nullptr);
  return result;
}

// Passes the program's UTF-8 on to `next` in the console's output code page,
// for output that goes to a file or a pipe while the program has a console:
// cmd's "type" and "more", and PowerShell 5, read a program's output in that
// code page. Characters the code page lacks become the system's stand-in
// for them.
class CodePageBuffer final : public CharacterBuffer {
 public:
  CodePageBuffer(std::streambuf* next, UINT codePage) : next_(next), codePage_(codePage) {}
  ~CodePageBuffer() override { Write(); }

 protected:
  int sync() override { return Write() && next_->pubsync() == 0 ? 0 : -1; }

 private:
  bool Pass(const std::string& characters) override {
    const std::string bytes = InCodePage(characters, codePage_);
    return next_->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) ==
           static_cast<std::streamsize>(bytes.size());
  }

  std::streambuf* next_;
  UINT codePage_;
};

// The console's output code page when the program has a console; 0 when it
// has none, or when that page is UTF-8 already.
UINT ConsoleCodePage() {
  // Without a console there is no code page to ask for: 0.
  const UINT page = GetConsoleOutputCP();
  return page == CP_UTF8 ? 0 : page;
}

struct Redirect {
  std::ostream* stream;
  std::streambuf* previous;
  std::streambuf* buffer;
};
Redirect redirects[2];

}  // namespace

void UseUserLanguage() {}

void WatchBreaks() {
  SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
}

bool InputIsTerminal() {
  return IsConsole(InputHandle());
}

bool ErrorIsTerminal() {
  return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

bool HideEcho() {
  if (!GetConsoleMode(InputHandle(), &savedMode)) return false;
  echoHidden = true;
  SetConsoleMode(InputHandle(), savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  return true;
}

void ShowEcho() {
  SetConsoleMode(InputHandle(), savedMode);
  echoHidden = false;
  // The Enter that ended the line was not echoed either.
  std::cerr << '\n' << std::flush;
}

void UseConsoleOutput() {
  const std::pair<std::ostream*, DWORD> streams[] = {{&std::cout, STD_OUTPUT_HANDLE},
                                                     {&std::cerr, STD_ERROR_HANDLE}};
  for (size_t i = 0; i < 2; ++i) {
    const auto [stream, which] = streams[i];
    redirects[i] = {};
    const HANDLE handle = GetStdHandle(which);
    const UINT page = ConsoleCodePage();
    if (!IsConsole(handle) && page == 0) continue;
    stream->flush();
    std::fflush(nullptr);
    std::streambuf* buffer = IsConsole(handle)
                                 ? static_cast<std::streambuf*>(new ConsoleBuffer(handle))
                                 : new CodePageBuffer(stream->rdbuf(), page);
    redirects[i] = {stream, stream->rdbuf(buffer), buffer};
  }
}

void RestoreOutput() {
  for (Redirect& redirect : redirects) {
    if (!redirect.stream) continue;
    redirect.stream->flush();
    redirect.stream->rdbuf(redirect.previous);
    delete redirect.buffer;
    redirect = {};
  }
}

std::vector<std::string> Arguments(int argc, char** argv) {
  // argv is in the ANSI code page, which cannot spell every file name; the
  // command line in UTF-16 can.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8Text(wide[i]));
  LocalFree(wide);
  return args;
}

void BreakForClosedOutput() {
  // A pipe whose reader is gone makes writes fail with ERROR_NO_DATA; there
  // is no signal, so a thread of its own takes the break, as the console's
  // handler takes the others.
  std::thread([] {
    if (echoHidden) SetConsoleMode(InputHandle(), savedMode);
    ReportBreak(kOutputClosedSignal);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(kExitOutputClosed));
  }).detach();
}

}  // namespace vendrola::lote::console_system
