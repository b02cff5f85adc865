#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/lote/Console.h"

namespace vendrola::lote {

// Runs the companion on its arguments (without the program's name) and
// returns its exit status. The password comes from the console, from `in`
// or from a file, never from the arguments; results go to `out`, errors and
// progress to `err`.
int RunLote(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, Console& console);

}  // namespace vendrola::lote
