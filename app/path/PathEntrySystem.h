#pragma once

// The machine's PATH in the registry, read and written whole
// (PathEntryWindows.cpp).

#include <optional>
#include <string>

namespace vendrola::path::system {

// The value as it is stored, and its type (REG_SZ or REG_EXPAND_SZ).
struct PathValue {
  std::wstring text;
  unsigned long type;
};

// The whole value; an empty one of type REG_EXPAND_SZ when there is none.
// Nothing, with the system's error code in `error`, when it cannot be read
// whole.
std::optional<PathValue> ReadPath(unsigned long& error);

// Writes the whole value with its type and tells running programs that the
// environment changed; the system's error code, or 0.
unsigned long WritePath(const PathValue& value);

}  // namespace vendrola::path::system
