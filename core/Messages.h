#pragma once

#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

namespace vendrola {

// Every message the picture code raises, exactly as the user reads it.
// Placeholders are filled in order by FormatMessage.
namespace msg {
inline constexpr std::string_view kCannotOpenFile = "Cannot open file \"%s\". %s";
inline constexpr std::string_view kCannotCreateFile = "Cannot create file \"%s\". %s";
inline constexpr std::string_view kBitmapNotValid = "Bitmap image is not valid";
inline constexpr std::string_view kSystemError = "System Error.  Code: %d.\n%s";
inline constexpr std::string_view kStreamReadError = "Stream read error";
inline constexpr std::string_view kStreamWriteError = "Stream write error";
inline constexpr std::string_view kScanLineOutOfRange = "Scan line index out of range";
inline constexpr std::string_view kUnknownExtension = "Unknown picture file extension (.%s)";
inline constexpr std::string_view kNotValidInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view kCodingFailed = "Erro !";
inline constexpr std::string_view kJpegError = "JPEG error #%d";
// A save in place whose old content could not be written back after a
// failure, and in-place saves that a killed process left, found at start.
inline constexpr std::string_view kOldContentKept =
    "Não foi possível gravar \"%s\"; o arquivo anterior está guardado em \"%s\"";
inline constexpr std::string_view kSaveRestored =
    "A gravação de \"%s\" foi interrompida; o arquivo anterior foi restaurado.";
inline constexpr std::string_view kSaveCopyKept =
    "A gravação de \"%s\" foi interrompida; o arquivo anterior está guardado em \"%s\".";
// Found at start, when the file is there but is not what the interrupted
// save left, or could not be written.
inline constexpr std::string_view kSaveTargetChanged =
    "A gravação de \"%s\" foi interrompida, mas o arquivo mudou desde então e não foi tocado; "
    "o arquivo anterior está guardado em \"%s\".";
inline constexpr std::string_view kSaveNotRestored =
    "A gravação de \"%s\" foi interrompida, e o arquivo anterior não pôde ser restaurado (%s); "
    "ele está guardado em \"%s\".";
inline constexpr std::string_view kCopyNotWhole = "a cópia não está inteira";
// A save of a file whose old content waits to be put back.
inline constexpr std::string_view kRestorePending =
    "Uma gravação anterior de \"%s\" foi interrompida e o arquivo ainda não foi restaurado; "
    "nada foi feito. Inicie o programa de novo para restaurá-lo.";
// The state folder, where saves in place keep their copies, and what is
// wrong with it.
inline constexpr std::string_view kStateFolderUnusable =
    "Não foi possível gravar \"%s\": a pasta de estado \"%s\" não pode ser usada. %s";
inline constexpr std::string_view kStateFolderUnusableAtStart =
    "A pasta de estado \"%s\" não pode ser usada. %s";
inline constexpr std::string_view kFolderMissing = "A pasta pessoal em que ela fica não existe.";
inline constexpr std::string_view kFolderIsLink = "É um link simbólico.";
inline constexpr std::string_view kFolderIsNoFolder = "Não é uma pasta.";
inline constexpr std::string_view kFolderIsOthers = "Pertence a outro usuário.";
// A conversion whose result would take the place of its own source.
inline constexpr std::string_view kTargetIsSource =
    "O arquivo convertido \"%s\" seria a própria origem; nada foi feito.";
// A converted file that takes its source's very name (a JPEG photo named
// x.bmp), where the source can make no room for it: the trash's reason and
// the rename's.
inline constexpr std::string_view kSourceMakesNoRoom =
    "O arquivo convertido \"%s\" tomaria o lugar da origem, que não foi para a lixeira (%s) "
    "nem pôde mudar de nome (%s); nada foi feito.";
// Said after a conversion's error when its source, moved to make room,
// could not go back to its name.
inline constexpr std::string_view kSourceNowAt = "O arquivo de origem está em \"%s\".";
// Why a file did not go into the trash, or did not take a new name.
inline constexpr std::string_view kTrashUnusable = "a lixeira \"%s\" não pôde ser usada: %s";
inline constexpr std::string_view kTrashNotPrivate =
    "a lixeira \"%s\" não é uma pasta só do usuário";
inline constexpr std::string_view kRecycleBinRefused = "a Lixeira não aceitou o arquivo (erro %s)";
inline constexpr std::string_view kRecycleBinWouldDestroy =
    "a Lixeira apagaria o arquivo em vez de guardá-lo";
inline constexpr std::string_view kCannotRename =
    "não foi possível dar ao arquivo o nome \"%s\": %s";
}  // namespace msg

// Replaces each "%s" or "%d" of `pattern`, in order, by the next argument.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

// A file name (or anything else a user typed) as a message shows it. Control
// characters would end the message's line or steer a terminal, so that the
// rest of a name could pass for a line of the program's own; they are shown
// escaped as ls shows them: "\n", "\t", "\r", "\a", "\b", "\f", "\v", and
// any other as a backslash and three octal digits per byte ("\033" for
// escape, "\302\233" for the C1 control U+009B). Every other character,
// backslashes and letters of any language, stays as it is.
std::string ShownName(std::string_view name);

// The system's text for an error number (an errno value), in the user's
// language where the system has it: the C library's text for the locale
// the program set (SystemErrorsPosix.cpp), or on Windows the system's own
// message for the Windows error behind it (SystemErrorsWindows.cpp).
std::string SystemErrorText(int code);

// "System Error.  Code: N." with the system's text on the next line.
std::string SystemErrorMessage(int code);

// Raises the program's out-of-memory message.
[[noreturn]] void ThrowOutOfMemory();

// Raises the message of a read that failed or found the file shorter than
// its headers say ("Stream read error").
[[noreturn]] void ThrowReadError();

// Runs `work`, a step that allocates, turning a failed allocation into the
// out-of-memory message, in the program's own words rather than the
// runtime's.
template <typename Work>
decltype(auto) OrOutOfMemory(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

}  // namespace vendrola
