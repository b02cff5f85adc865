// vendrola-path: adds the program's folder to the machine's PATH, or takes
// it away again, for the Windows installer and its uninstaller.
//
//   vendrola-path adicionar PASTA
//   vendrola-path remover PASTA
//
// The installer's own strings stop at 1,024 characters, and a PATH read
// through them comes back cut, or empty; this reads the whole value with
// the registry's calls and changes only the one entry. Exit status: 0 done,
// 5 nothing to do (the folder was on the PATH already, or was not there to
// take away), 1 a wrong command line, 2 the value could not be read whole,
// 3 it could not be written, 4 it would grow past what Windows keeps;
// after 2, 3 and 4 the value is as it was.

#include <windows.h>

#include <optional>
#include <string>

#include "app/path/PathEntry.h"
#include "app/path/PathEntrySystem.h"

namespace {

using vendrola::path::system::PathValue;

// Says `text` on standard output, in UTF-8.
void Say(const std::wstring& text) {
  const std::wstring line = text + L"\r\n";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
            nullptr);
}

std::wstring Code(unsigned long error) {
  return L" (código " + std::to_wstring(error) + L")";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc == 3 ? argv[1] : L"";
  if (command != L"adicionar" && command != L"remover") {
    Say(L"Uso: vendrola-path (adicionar | remover) PASTA");
    return 1;
  }
  const std::wstring folder = argv[2];
  unsigned long error = 0;
  const std::optional<PathValue> value = vendrola::path::system::ReadPath(error);
  if (!value) {
    Say(L"O PATH do sistema não pôde ser lido por inteiro" + Code(error) +
        L"; ele ficou como estava.");
    return 2;
  }
  const std::optional<std::wstring> changed =
      command == L"adicionar" ? vendrola::path::WithEntry(value->text, folder)
                              : vendrola::path::WithoutEntry(value->text, folder);
  if (!changed) return 5;
  if (changed->size() > vendrola::path::kMaxPathValueLength) {
    Say(L"O PATH do sistema passaria do tamanho que o Windows aceita; ele ficou como estava.");
    return 4;
  }
  error = vendrola::path::system::WritePath({*changed, value->type});
  if (error != 0) {
    Say(L"O PATH do sistema não pôde ser gravado" + Code(error) + L"; ele ficou como estava.");
    return 3;
  }
  return 0;
}
