// The safe save as Windows does it: an exclusive new file beside the target
// that takes the target's place through ReplaceFileW or MoveFileExW.

#include <gtest/gtest.h>
#include <windows.h>
// windows.h names FormatMessageA or FormatMessageW so; the program has its own.
#undef FormatMessage

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Error.h"
#include "FileIo.h"
#include "Messages.h"
#include "PathNames.h"
#include "TestSupport.h"

namespace vendrola {
namespace {

using test::MessageOf;
namespace fs = std::filesystem;

class WindowsSave : public testing::Test {
 protected:
  WindowsSave() {
    dir_ = fs::temp_directory_path() / ("vendrola-save-" + std::to_string(std::random_device()()));
    fs::create_directories(dir_);
  }
  ~WindowsSave() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return NameOf(dir_ / PathOf(name)); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(NameOf(entry.path().filename()));
    }
    return names;
  }
  static void Write(const std::string& file, const std::string& text) {
    std::ofstream(PathOf(file), std::ios::binary) << text;
  }
  static std::string Contents(const std::string& file) {
    std::ifstream in(PathOf(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Save(const std::string& file, const std::string& text) {
    WriteFileSafely(file, [&](FileWriter& out) { out.Write(text.data(), text.size()); });
  }

  fs::path dir_;
};

// A program that reads the photo without letting others delete or replace
// it (the usual way to open a file) keeps its old content: the save fails
// with the target's name and leaves nothing behind.
TEST_F(WindowsSave, TargetHeldOpenKeepsItsContent) {
  const std::string target = Path("foto.bmp");
  Write(target, "old");
  const HANDLE reader = CreateFileW(WideName(target).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const std::string message = MessageOf([&] { Save(target, "new"); });
  CloseHandle(reader);
  EXPECT_EQ(message,
            FormatMessage(msg::kCannotCreateFile, {FullPath(target), SystemErrorText(EACCES)}));
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"foto.bmp"});
}

// One that lets others delete and replace it sees the new file take the
// old one's place.
TEST_F(WindowsSave, TargetOpenForSharingIsReplaced) {
  const std::string target = Path("foto.bmp");
  Write(target, "old");
  const HANDLE reader = CreateFileW(WideName(target).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const std::string message = MessageOf([&] { Save(target, "new"); });
  CloseHandle(reader);
  EXPECT_EQ(message, "(no error)");
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"foto.bmp"});
}

// While the new content is written, its file can be opened by no one else,
// and it is found beside the target.
TEST_F(WindowsSave, NewFileIsOpenToNobodyWhileWritten) {
  for (const bool replacing : {false, true}) {
    const std::string target = Path("foto.bmp");
    if (replacing) Write(target, "old");
    std::vector<std::string> during;
    DWORD openError = 0;
    WriteFileSafely(target, [&](FileWriter& out) {
      out.Write("new", 3);
      during = Names();
      for (const std::string& name : during) {
        if (name == "foto.bmp") continue;
        const HANDLE other = CreateFileW(WideName(Path(name)).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        openError = other == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
      }
    });
    EXPECT_EQ(during.size(), replacing ? 2u : 1u) << replacing;
    EXPECT_EQ(openError, DWORD{ERROR_SHARING_VIOLATION}) << replacing;
    EXPECT_EQ(Contents(target), "new") << replacing;
    EXPECT_EQ(Names(), std::vector<std::string>{"foto.bmp"}) << replacing;
    fs::remove(dir_ / "foto.bmp");
  }
}

// A name relative to the current folder is saved there, also over an old
// file (ReplaceFileW under wine takes full paths only).
TEST_F(WindowsSave, RelativeNameReplacesTheFileInTheCurrentFolder) {
  Write(Path("foto.bmp"), "old");
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  const std::string message = MessageOf([] { Save("foto.bmp", "new"); });
  fs::current_path(here);
  EXPECT_EQ(message, "(no error)");
  EXPECT_EQ(Contents(Path("foto.bmp")), "new");
}

}  // namespace
}  // namespace vendrola
