/*
 * Splits a PATH value at ";" into spans of start and length, empty ones included, and compares
 * each span with an entry without regard to ASCII case or trailing backslashes. HasEntry,
 * WithEntry and WithoutEntry all build on that comparison, and removal cuts the original text by
 * span, so every other entry keeps its exact bytes.
 */
#include "app/path/PathEntry.h"

#include <vector>

namespace vendrola::path {
namespace {

struct Span {
  size_t start;
  size_t length;
};

// Each entry's place in the value, empty ones included.
std::vector<Span> Entries(const std::wstring& value) {
  std::vector<Span> entries;
  size_t start = 0;
  for (;;) {
    const size_t end = value.find(L';', start);
    if (end == std::wstring::npos) {
      entries.push_back({start, value.size() - start});
      return entries;
    }
    entries.push_back({start, end - start});
    start = end + 1;
  }
}

// Folds only ASCII A to Z; other letters must match exactly.
wchar_t Folded(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The folder without the backslash that may end it.
std::wstring_view Trimmed(std::wstring_view folder) {
  while (folder.size() > 1 && folder.back() == L'\\') folder.remove_suffix(1);
  return folder;
}

// "C:\A\\" and "c:\a" both trim to four characters and match.
bool SameFolder(std::wstring_view a, std::wstring_view b) {
  a = Trimmed(a);
  b = Trimmed(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

}  // namespace

bool HasEntry(const std::wstring& value, const std::wstring& entry) {
  for (const Span& span : Entries(value)) {
    if (SameFolder(std::wstring_view(value).substr(span.start, span.length), entry)) return true;
  }
  return false;
}

std::optional<std::wstring> WithEntry(const std::wstring& value, const std::wstring& entry) {
  if (HasEntry(value, entry)) return std::nullopt;
  return value.empty() ? entry : value + L";" + entry;
}

std::optional<std::wstring> WithoutEntry(const std::wstring& value, const std::wstring& entry) {
  const std::vector<Span> entries = Entries(value);
  // Searching from the end removes the last match, the one WithEntry appends.
  for (size_t i = entries.size(); i-- > 0;) {
    const Span& span = entries[i];
    if (!SameFolder(std::wstring_view(value).substr(span.start, span.length), entry)) continue;
    // A sole matching entry leaves an empty value, with no separator to take.
    if (entries.size() == 1) return std::wstring();
    // With the separator before it, or after it when it comes first.
    const size_t from = i > 0 ? span.start - 1 : span.start;
    const size_t length = span.length + 1;
    return value.substr(0, from) + value.substr(from + length);
  }
  return std::nullopt;
}

}  // namespace vendrola::path
