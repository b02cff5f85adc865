// The companion on a Windows console: the password prompt reads what is
// typed without showing it, the program's texts appear with their accents,
// and the console is left as it was.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/lote/SystemConsole.h"

namespace vendrola::lote {
namespace {

// Types `text` into the console's input as key presses; "\r" is Enter.
void Type(HANDLE input, const std::wstring& text) {
  for (const wchar_t c : text) {
    INPUT_RECORD keys[2] = {};
    for (int i = 0; i < 2; ++i) {
      keys[i].EventType = KEY_EVENT;
      keys[i].Event.KeyEvent.bKeyDown = i == 0;
      keys[i].Event.KeyEvent.wRepeatCount = 1;
      keys[i].Event.KeyEvent.wVirtualKeyCode =
          c == L'\r' ? VK_RETURN : static_cast<WORD>(LOBYTE(VkKeyScanW(c)));
      keys[i].Event.KeyEvent.uChar.UnicodeChar = c;
    }
    DWORD written = 0;
    WriteConsoleInputW(input, keys, 2, &written);
  }
}

// The console's input or screen buffer (CONIN$, CONOUT$).
HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(WindowsConsole, PasswordIsReadWithoutEchoAndTheModeComesBack) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  const HANDLE input = OpenConsole(L"CONIN$");
  const HANDLE output = OpenConsole(L"CONOUT$");
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  // The C runtime's standard streams on the console; the system's standard
  // handles as a console program gets them, for reading and writing.
  ASSERT_TRUE(std::freopen("CONIN$", "r", stdin));
  ASSERT_TRUE(std::freopen("CONOUT$", "w", stderr));
  SetStdHandle(STD_INPUT_HANDLE, input);
  SetStdHandle(STD_ERROR_HANDLE, output);
  std::cin.clear();
  DWORD before = 0;
  ASSERT_TRUE(GetConsoleMode(input, &before));
  ASSERT_TRUE(before & ENABLE_ECHO_INPUT);

  // The keys are typed once the prompt has turned the echo off, as a user
  // types after seeing the prompt; the echo itself is the console's part.
  bool sawEchoOff = false;
  std::thread user([&] {
    for (int i = 0; i < 500 && !sawEchoOff; ++i) {
      DWORD mode = 0;
      sawEchoOff = GetConsoleMode(input, &mode) && !(mode & ENABLE_ECHO_INPUT);
      if (!sawEchoOff) Sleep(10);
    }
    Type(input, L"4711\r");
  });
  SystemConsole console;
  EXPECT_TRUE(console.InputIsTerminal());
  const std::optional<std::string> password = console.ReadHiddenLine("Senha: ");
  user.join();
  std::fflush(stderr);

  DWORD after = 0;
  GetConsoleMode(input, &after);
  wchar_t screen[80] = {};
  DWORD read = 0;
  ReadConsoleOutputCharacterW(output, screen, 80, COORD{0, 0}, &read);
  const std::wstring firstLine(screen, read);

  std::freopen("NUL", "r", stdin);
  std::freopen("NUL", "w", stderr);
  CloseHandle(input);
  CloseHandle(output);
  FreeConsole();

  EXPECT_EQ(password, std::optional<std::string>("4711"));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(sawEchoOff);
  EXPECT_EQ(firstLine.substr(0, 7), L"Senha: ");
}

// The C runtime would hand the UTF-8 bytes to the console's code page and
// show "Ã©" for "é"; a character whose bytes come in two writes is whole
// too. The console's code pages are as they were afterwards.
TEST(WindowsConsole, TextsAppearAsWrittenAndTheCodePagesStay) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  const HANDLE output = OpenConsole(L"CONOUT$");
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  // Standard error, as the companion's messages use it; standard output
  // takes the same way, and stays with the test's report here.
  ASSERT_TRUE(std::freopen("CONOUT$", "w", stderr));
  SetStdHandle(STD_ERROR_HANDLE, output);
  const UINT outputPage = GetConsoleOutputCP();
  const UINT inputPage = GetConsoleCP();
  {
    SystemConsole console;
    std::cerr << "Não feitos: " << std::flush;
    std::cerr << "ação \xC3" << std::flush;
    std::cerr << "\xA9" << std::endl;
  }
  wchar_t screen[40] = {};
  DWORD read = 0;
  ReadConsoleOutputCharacterW(output, screen, 40, COORD{0, 0}, &read);
  const std::wstring firstLine(screen, read);
  const UINT outputPageAfter = GetConsoleOutputCP();
  const UINT inputPageAfter = GetConsoleCP();

  std::freopen("NUL", "w", stderr);
  CloseHandle(output);
  FreeConsole();

  EXPECT_EQ(firstLine.substr(0, 18), L"N\u00E3o feitos: a\u00E7\u00E3o \u00E9");
  EXPECT_EQ(outputPageAfter, outputPage);
  EXPECT_EQ(inputPageAfter, inputPage);
}

// Output to a file or a pipe comes in the console's output code page while
// the program has a console, as "type", "more" and PowerShell 5 read it
// back; with no console it stays UTF-8.
TEST(WindowsConsole, RedirectedOutputTakesTheConsolesCodePage) {
  const HANDLE nowhere =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nowhere, INVALID_HANDLE_VALUE);
  const HANDLE previousHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  std::stringbuf redirected;
  std::streambuf* const previous = std::cout.rdbuf(&redirected);
  const auto write = [&] {
    redirected.str("");
    {
      SystemConsole console;
      std::cout << "Não ação" << std::flush;
      std::cout << " \xC3" << std::flush;
      std::cout << "\xA9\n";
    }
    return redirected.str();
  };

  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  // A new console takes the standard handles; standard output goes to a
  // file again, as "> ajuda.txt" makes it.
  SetStdHandle(STD_OUTPUT_HANDLE, nowhere);
  const bool paged = SetConsoleOutputCP(850) != 0;
  const std::string onConsole = write();
  FreeConsole();
  const std::string withoutConsole = write();

  std::cout.rdbuf(previous);
  SetStdHandle(STD_OUTPUT_HANDLE, previousHandle);
  CloseHandle(nowhere);

  ASSERT_TRUE(paged);
  // Code page 850: ã C6, ç 87, é 82.
  EXPECT_EQ(onConsole, "N\xC6o a\x87\xC6o \x82\n");
  EXPECT_EQ(withoutConsole, "Não ação é\n");
}

}  // namespace
}  // namespace vendrola::lote
