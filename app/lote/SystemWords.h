#pragma once

// What the companion says in each system's own words: how a break is named,
// what the help says of breaks and the exit status they leave, and how help
// is asked for. SystemWordsPosix.cpp and SystemWordsWindows.cpp each give
// all of it.

#include <string>
#include <string_view>

namespace vendrola::lote::system_words {

// The first line of the report of a batch that a break ended: the signal's
// name on POSIX systems, what the user did on Windows (Ctrl+C, Ctrl+Break,
// the console window closed).
std::string Interrupted(int signal);

// The help's sentence on breaks: which ones end a batch, what the program
// then says, and the exit status a break leaves.
std::string_view HelpOnBreaks();

// True for an argument that asks for the help the system's own way ("/?"
// on Windows), besides --help and -h.
bool AsksForHelp(std::string_view arg);

}  // namespace vendrola::lote::system_words
