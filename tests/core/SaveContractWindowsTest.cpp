// The save's rows that only Windows has: an exclusive, hidden new file beside
// the target that takes the target's place through ReplaceFileW or
// MoveFileExW, that goes with its handle when the save does not finish, and
// targets that other programs hold open.

#include <gtest/gtest.h>
#include "core/SystemWindows.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/SafeSave.h"
#include "tests/support/SaveContractSupport.h"
#include "tests/support/TestSupport.h"

namespace vendrola {
namespace {

using test::MessageOf;
using test::ReadText;
using test::WriteText;
namespace fs = std::filesystem;

class WindowsSave : public test::SaveFolder {
 protected:
  static void Save(const std::string& file, const std::string& text) {
    WriteFileSafely(file, [&](FileWriter& out) { out.Write(text.data(), text.size()); });
  }
};

// A program that reads the photo without letting others delete or replace
// it (the usual way to open a file) keeps its old content: the save fails
// with the target's name and leaves nothing behind.
TEST_F(WindowsSave, TargetHeldOpenKeepsItsContent) {
  const std::string target = Path("foto.bmp");
  WriteText(target, "old");
  const HANDLE reader = CreateFileW(WideName(target).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const std::string message = MessageOf([&] { Save(target, "new"); });
  CloseHandle(reader);
  EXPECT_EQ(message,
            FormatMessage(msg::kCannotCreateFile, {FullPath(target), SystemErrorText(EACCES)}));
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"foto.bmp"});
}

// One that lets others delete and replace it sees the new file take the
// old one's place.
TEST_F(WindowsSave, TargetOpenForSharingIsReplaced) {
  const std::string target = Path("foto.bmp");
  WriteText(target, "old");
  const HANDLE reader = CreateFileW(WideName(target).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const std::string message = MessageOf([&] { Save(target, "new"); });
  CloseHandle(reader);
  EXPECT_EQ(message, "(no error)");
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"foto.bmp"});
}

// While the new content is written, its file is a hidden one of the
// temporary pattern beside the target, and no one else can open it. The
// saved file is an ordinary one.
TEST_F(WindowsSave, NewFileIsHiddenAndOpenToNobodyWhileWritten) {
  for (const bool replacing : {false, true}) {
    const std::string target = Path("foto.bmp");
    if (replacing) WriteText(target, "old");
    std::vector<std::string> during;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    DWORD openError = 0;
    WriteFileSafely(target, [&](FileWriter& out) {
      out.Write("new", 3);
      during = Names();
      for (const std::string& name : during) {
        if (name == "foto.bmp") continue;
        // Read from the folder: a file to be deleted on close gives
        // GetFileAttributesW no attributes on Windows.
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(WideName(Path(name)).c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
          attributes = found.dwFileAttributes;
          FindClose(search);
        }
        const HANDLE other = CreateFileW(WideName(Path(name)).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        openError = other == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
      }
    });
    std::erase(during, "foto.bmp");
    ASSERT_EQ(during.size(), 1u) << replacing;
    EXPECT_TRUE(std::regex_match(during[0], std::regex(R"(\.vendrola-[a-z0-9]{8}\.tmp)")))
        << during[0];
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << replacing;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << replacing;
    // Shared with nobody (Windows may say so as a file to be deleted).
    EXPECT_TRUE(openError == ERROR_SHARING_VIOLATION || openError == ERROR_ACCESS_DENIED)
        << replacing << " " << openError;
    EXPECT_EQ(ReadText(target), "new") << replacing;
    EXPECT_FALSE(GetFileAttributesW(WideName(target).c_str()) & FILE_ATTRIBUTE_HIDDEN) << replacing;
    EXPECT_EQ(Names(), std::vector<std::string>{"foto.bmp"}) << replacing;
    fs::remove(dir_ / "foto.bmp");
  }
}

// A save that ends with its process, however it ends, leaves the target as
// it was and nothing beside it: the system deletes the new file as its
// handle closes. Ended in a child process; with and without an old file.
class WindowsSaveEnded : public WindowsSave, public testing::WithParamInterface<bool> {};

TEST_P(WindowsSaveEnded, MidSaveLeavesNothingBehind) {
  const bool replacing = GetParam();
  const std::string target = Path("foto.bmp");
  if (replacing) WriteText(target, "old");
  EXPECT_EXIT(WriteFileSafely(target,
                              [](FileWriter& out) {
                                out.Write("new", 3);
                                TerminateProcess(GetCurrentProcess(), 3);
                              }),
              testing::ExitedWithCode(3), "");
  EXPECT_EQ(Names(), replacing ? std::vector<std::string>{"foto.bmp"} : std::vector<std::string>{});
  if (replacing) {
    EXPECT_EQ(ReadText(target), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(OldFile, WindowsSaveEnded, testing::Bool(),
                         [](const auto& info) { return info.param ? "Replaced" : "New"; });

// A name relative to the current folder is saved there, also over an old
// file (ReplaceFileW under wine takes full paths only).
TEST_F(WindowsSave, RelativeNameReplacesTheFileInTheCurrentFolder) {
  WriteText(Path("foto.bmp"), "old");
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  const std::string message = MessageOf([] { Save("foto.bmp", "new"); });
  fs::current_path(here);
  EXPECT_EQ(message, "(no error)");
  EXPECT_EQ(ReadText(Path("foto.bmp")), "new");
}

}  // namespace
}  // namespace vendrola
