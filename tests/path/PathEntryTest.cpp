// The installer's one PATH entry as text: added as one more entry, taken
// away exactly, every other entry kept, at any length.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/path/PathEntry.h"

namespace vendrola::path {
namespace {

// The folder every case adds or removes, written without a trailing backslash, so that other
// spellings of it in the cases test the matching rather than plain equality.
const std::wstring kFolder = L"C:\\Program Files\\Vendrola";

// One case of adding: `added` is what WithEntry must return for `before`, and when it is nullopt
// the removal round trip is skipped.
struct EntryCase {
  const char* name;
  std::wstring before;
  std::optional<std::wstring> added;  // nothing: left as it is
};

// GoogleTest prints a parameter with this in its reports; printing only the name keeps values of
// thousands of characters out of them.
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

// A value of `length` characters of folders that are not the program's.
std::wstring LongValue(size_t length) {
  // Appends numbered folders, each "C:\Ferramentas\pasta-N" (22 characters for N below 10), until
  // the value is at least `length` long, then cuts it; for 23 the value reaches 45 characters, is
  // cut after the ';' and that ';' becomes 'x'.
  std::wstring value;
  for (int i = 0; value.size() < length; ++i) {
    if (!value.empty()) value += L';';
    value += L"C:\\Ferramentas\\pasta-" + std::to_wstring(i);
  }
  value.resize(length);
  // A cut that ends on the separator would give a value ending in ';', which the
  // "ends_in_a_separator" case covers with a different expected result.
  if (value.back() == L';') value.back() = L'x';
  return value;
}

class PathEntries : public ::testing::TestWithParam<EntryCase> {};

// Adding gives the expected value, and removing from it gives back exactly
// the value there was before.
TEST_P(PathEntries, AddAndRemoveExactlyOneEntry) {
  // The removal below must give back `before` exactly, so the separator WithEntry adds goes again
  // and any trailing ';' or empty entries stay: "A;;B" becomes "A;;B;" plus the folder, then
  // "A;;B" again.
  const EntryCase& c = GetParam();
  const std::optional<std::wstring> added = WithEntry(c.before, kFolder);
  EXPECT_EQ(added, c.added);
  if (added) {
    EXPECT_EQ(WithoutEntry(*added, kFolder), c.before);
  }
}

// A usual system PATH with %SystemRoot% left unexpanded, so the entries are compared as text.
const std::wstring kSystem = L"%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem";

// "there_in_another_case" needs a match whatever the letter case and with a trailing backslash;
// "only_a_longer_name" needs "Vendrola2" not to count; the lengths go around 1024 and up to 32000
// characters.
INSTANTIATE_TEST_SUITE_P(
    Path, PathEntries,
    ::testing::Values(EntryCase{"empty", L"", kFolder},
                      EntryCase{"usual", kSystem, kSystem + L";" + kFolder},
                      EntryCase{"ends_in_a_separator", kSystem + L";", kSystem + L";;" + kFolder},
                      EntryCase{"empty_entries_kept", L"A;;B", L"A;;B;" + kFolder},
                      EntryCase{"there_already", kSystem + L";" + kFolder, std::nullopt},
                      EntryCase{"there_in_another_case",
                                L"c:\\program files\\VENDROLA\\;" + kSystem, std::nullopt},
                      EntryCase{"only_a_longer_name", L"C:\\Program Files\\Vendrola2",
                                L"C:\\Program Files\\Vendrola2;" + kFolder},
                      EntryCase{"length_100", LongValue(100), LongValue(100) + L";" + kFolder},
                      EntryCase{"length_1023", LongValue(1023), LongValue(1023) + L";" + kFolder},
                      EntryCase{"length_1024", LongValue(1024), LongValue(1024) + L";" + kFolder},
                      EntryCase{"length_2000", LongValue(2000), LongValue(2000) + L";" + kFolder},
                      EntryCase{"length_8000", LongValue(8000), LongValue(8000) + L";" + kFolder},
                      EntryCase{"length_32000", LongValue(32000),
                                LongValue(32000) + L";" + kFolder}),
    [](const auto& info) { return std::string(info.param.name); });

// One case of removal: `after` is what WithoutEntry must return, and nullopt means it reports
// nothing to remove.
struct RemovalCase {
  const char* name;
  std::wstring before;
  std::optional<std::wstring> after;  // nothing: left as it is
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
  *os << c.name;
}

class PathRemovals : public ::testing::TestWithParam<RemovalCase> {};

// In the "twice" case only the later entry and the separator before it go; in "first" the
// separator after it goes instead, and in "alone" the value becomes empty.
TEST_P(PathRemovals, TakeAwayOnlyTheLastOfTheEntry) {
  EXPECT_EQ(WithoutEntry(GetParam().before, kFolder), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Path, PathRemovals,
    ::testing::Values(RemovalCase{"alone", kFolder, L""},
                      RemovalCase{"first", kFolder + L";A;B", L"A;B"},
                      RemovalCase{"middle", L"A;" + kFolder + L";B", L"A;B"},
                      RemovalCase{"last", L"A;B;" + kFolder, L"A;B"},
                      RemovalCase{"with_a_backslash", L"A;" + kFolder + L"\\", L"A"},
                      RemovalCase{"twice", L"A;" + kFolder + L";B;" + kFolder,
                                  L"A;" + kFolder + L";B"},
                      RemovalCase{"absent", L"A;B", std::nullopt},
                      RemovalCase{"absent_but_longer", L"A;" + kFolder + L"2", std::nullopt},
                      RemovalCase{"empty", L"", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A parent folder of the program's folder does not count as its entry.
TEST(PathEntry, FindsTheFolderWhateverItsCase) {
  EXPECT_TRUE(HasEntry(L"A;c:\\PROGRAM FILES\\vendrola", kFolder));
  EXPECT_FALSE(HasEntry(L"A;C:\\Program Files", kFolder));
}

}  // namespace
}  // namespace vendrola::path
