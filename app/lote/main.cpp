// vendrola-lote: codes and converts many photos at once, as the windows do
// one at a time.

#include <iostream>
#include <string>
#include <vector>

#include "Lote.h"
#include "Terminal.h"

#ifdef _WIN32
#include "SystemWindows.h"
// windows.h first: shellapi.h relies on it.
#include <shellapi.h>
#endif

namespace {

// The arguments in UTF-8, as the program takes every file name.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  // argv is in the ANSI code page, which cannot spell every file name; the
  // command line in UTF-16 can.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(vendrola::Utf8Text(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  vendrola::lote::SystemConsole console;
  const std::vector<std::string> args = Arguments(argc, argv);
  return vendrola::lote::RunLote(args, std::cin, std::cout, std::cerr, console);
}
