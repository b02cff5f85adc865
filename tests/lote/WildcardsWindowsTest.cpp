// Wildcards on Windows take what a folder's listing shows: files, by their
// own long names; never a folder, a hidden or system file, or a file whose
// short alias alone matches.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "app/lote/Wildcards.h"
#include "core/FileNames.h"
#include "core/SystemWindows.h"
#include "tests/lote/LoteFixtures.h"

namespace vendrola::lote {
namespace {
using namespace test;

bool SetAttribute(const fs::path& file, DWORD attribute) {
  const DWORD before = GetFileAttributesW(file.c_str());
  return SetFileAttributesW(file.c_str(), before | attribute) &&
         (GetFileAttributesW(file.c_str()) & attribute) != 0;
}

TEST(WildcardsOnWindows, TakeOnlyFilesAListingShows) {
  TempFolder folder;
  const fs::path& dir = folder.Path();
  for (const char* name : {"foto.bmp", "velha.bmp_old", "oculta.bmp", "sistema.bmp"}) {
    WriteBytes(dir / name, kPhoto.Build());
  }
  fs::create_directory(dir / "pasta.bmp");
  const bool hidden = SetAttribute(dir / "oculta.bmp", FILE_ATTRIBUTE_HIDDEN);
  const bool system = SetAttribute(dir / "sistema.bmp", FILE_ATTRIBUTE_SYSTEM);

  // The system's own search finds more than the listing shows; what it
  // finds here is what the program leaves out.
  WIN32_FIND_DATAW found;
  std::vector<std::wstring> searched;
  const HANDLE search = FindFirstFileW((dir / "*.bmp").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    searched.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  const auto searchFinds = [&](const wchar_t* name) {
    return std::find(searched.begin(), searched.end(), name) != searched.end();
  };
  EXPECT_TRUE(searchFinds(L"pasta.bmp"));

  // Where the file system keeps no such attribute, the file is an ordinary
  // one, and is listed.
  std::vector<std::string> listed = {NameOf(dir / "foto.bmp")};
  if (!hidden) listed.push_back(NameOf(dir / "oculta.bmp"));
  if (!system) listed.push_back(NameOf(dir / "sistema.bmp"));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(ExpandWildcards({NameOf(dir / "*.bmp")}), listed);
  if (!hidden || !system) std::cout << "  this file system keeps no hidden or system attribute\n";
  if (!searchFinds(L"velha.bmp_old")) {
    std::cout << "  this system's search does not match velha.bmp_old by its short alias\n";
  }
}

}  // namespace
}  // namespace vendrola::lote
