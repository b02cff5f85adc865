#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrola::lote {

// The file arguments as the companion works on them. On Windows the shells
// pass "*" and "?" on as typed, and each program expands them itself: an
// argument whose last component holds either becomes the names in its
// folder that match it (as the system matches names: without regard to
// case), each written with the folder as given, in name order without
// regard to case; "." and ".." are never among them, and a wildcard in a
// folder's name is taken as it stands. Elsewhere the shell has expanded the
// arguments already, and they pass as they are: a "*" there is part of a
// name. Every argument is expanded before any is used; the first pattern
// that matches nothing throws Error, naming it.
//
// As Explorer and PowerShell list a folder, a pattern matches files only:
// no folder, no hidden or system file, and only a file's own long name,
// never its short alias ("*.bmp" does not take "velha.bmp_old" through
// "VELHA~1.BMP").
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& files);

// Whether `name` matches `pattern`, both already in one case: "*" stands
// for any run of characters, "?" for exactly one, anything else for
// itself. A pattern that ends in ".*" also takes names without a dot
// ("*.*" is every name), as on the system's command line.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// Whether ExpandWildcards expands anything on this system.
bool ExpandsWildcards();

}  // namespace vendrola::lote
