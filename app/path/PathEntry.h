#pragma once

// The one entry the installer adds to the machine's PATH and takes away
// again, as text: the whole value in, the whole value out, every other
// entry kept exactly as it was. PathEntrySystem.h reads and writes the
// value itself.

#include <cstddef>
#include <optional>
#include <string>

namespace vendrola::path {

// The longest PATH value Windows keeps: 32,767 characters.
inline constexpr size_t kMaxPathValueLength = 32767;

// True when the entries of `value` (separated by ";") include `entry`,
// whose case and trailing backslash do not count ("C:\Programas\Vendrola\"
// is "c:\programas\vendrola").
bool HasEntry(const std::wstring& value, const std::wstring& entry);

// The value with `entry` appended: ";" and the entry, so that removing
// that again gives back exactly the value that was; just the entry for an
// empty value. Nothing when the value has it already.
std::optional<std::wstring> WithEntry(const std::wstring& value, const std::wstring& entry);

// The value without the last of its entries equal to `entry` and the ";"
// before it (after it, when it is the first): exactly the value before
// WithEntry added it. Nothing when the value does not have it.
std::optional<std::wstring> WithoutEntry(const std::wstring& value, const std::wstring& entry);

}  // namespace vendrola::path
