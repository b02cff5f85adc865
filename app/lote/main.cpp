// vendrola-lote: codes and converts many photos at once, as the windows do
// one at a time.

#include <iostream>
#include <string>
#include <vector>

#include "app/lote/Lote.h"
#include "app/lote/SystemConsole.h"

int main(int argc, char** argv) {
  vendrola::lote::SystemConsole console;
  const std::vector<std::string> args = vendrola::lote::SystemConsole::Arguments(argc, argv);
  return vendrola::lote::RunLote(args, std::cin, std::cout, std::cerr, console);
}
