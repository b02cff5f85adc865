#include "app/lote/LotePassword.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/lote/LoteTexts.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/Password.h"

namespace vendrola::lote {
namespace {
namespace fs = std::filesystem;

// The first line of a password source, without its line end. Only the line
// is read, and no further than kMaxPasswordLength: a longer one, as from an
// endless source, is refused.
template <typename NextChar>
std::string ReadPasswordLine(NextChar next) {
  std::string line;
  for (int c; (c = next()) != EOF && c != '\n';) {
    line += static_cast<char>(c);
    // One more for the "\r" of a Windows line end.
    if (line.size() > kMaxPasswordLength + 1) throw Error(PasswordTooLong());
  }
  if (line.ends_with('\r')) line.pop_back();
  if (line.size() > kMaxPasswordLength) throw Error(PasswordTooLong());
  return line;
}

std::string ReadPasswordFile(const std::string& fileName) {
  errno = 0;
  std::FILE* file = OpenFile(fileName, "rb");
  std::error_code ec;
  if (file != nullptr && fs::is_directory(SystemPathOf(fileName), ec)) {
    std::fclose(file);
    file = nullptr;
    errno = EISDIR;
  }
  if (file == nullptr) {
    const int code = errno != 0 ? errno : ENOENT;
    throw Error(FormatMessage(msg::kCannotOpenFile,
                              {ShownName(FullPath(fileName)), SystemErrorText(code)}));
  }
  try {
    std::string line = ReadPasswordLine([file] { return std::fgetc(file); });
    std::fclose(file);
    return line;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

}  // namespace

std::string PasswordTooLong() {
  return FormatMessage(txt::kPasswordTooLong, {std::to_string(kMaxPasswordLength)});
}

std::string ReadPassword(const Request& request, std::istream& in, Console& console) {
  if (request.passwordFile) return ReadPasswordFile(*request.passwordFile);
  if (console.InputIsTerminal()) {
    const std::string first = console.ReadHiddenLine(Text(txt::kPasswordPrompt)).value_or("");
    if (first.size() > kMaxPasswordLength) throw Error(PasswordTooLong());
    if (first.empty()) return first;
    // Coding with a mistyped password is undone only by the same mistake:
    // asking twice keeps it from happening unseen.
    const auto second = console.ReadHiddenLine(Text(txt::kRepeatPrompt));
    if (second != first) throw Error(Text(txt::kPasswordsDiffer));
    return first;
  }
  return ReadPasswordLine([&in] {
    const auto c = in.get();
    return in ? static_cast<int>(static_cast<unsigned char>(c)) : EOF;
  });
}

// The password's value, as the window converts it. The window's message for
// a text that is no number repeats the text; this one does not.
uint32_t PasswordValue(const std::string& password) {
  try {
    return static_cast<uint32_t>(StrToInt(password));
  } catch (const Error&) {
    throw Error(Text(txt::kPasswordNotANumber));
  }
}

// The warning for a password that leaves the photos as they are, or nearly:
// the keystream's bytes are drawn below the password's value taken as an
// unsigned number, so 0 and 1 give only zeros, and 2 only zeros and ones.
std::optional<std::string_view> WeakPasswordWarning(uint32_t range) {
  if (range <= 1) return txt::kPasswordChangesNothing;
  if (range == 2) return txt::kPasswordChangesLowBit;
  return std::nullopt;
}

}  // namespace vendrola::lote
