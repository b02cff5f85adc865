/*
 * Answers the window tests from Windows itself. A window's layered style and attributes are read
 * through Win32 calls, and the file dialog history is kept in the QtProject registry key through
 * QSettings. The key's presence is probed with a raw registry open before QSettings touches it,
 * and absence is restored by deleting the whole tree.
 */
#include "tests/support/UiTestSupport.h"

#include <QSettings>

#include "core/SystemWindows.h"

namespace vendrola::test {
namespace {

// Where Qt's file dialog keeps its history on Windows, whatever the settings
// paths say: a registry key that every Qt program shares.
const QString kSharedDialogKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\QtProject\\OrganizationDefaults");

}  // namespace

std::optional<NativeColourKey> NativeColourKeyOf(QWidget* window) {
  const HWND handle = reinterpret_cast<HWND>(window->winId());
  NativeColourKey seen;
  seen.layered = (GetWindowLongPtrW(handle, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  seen.attributes = GetLayeredWindowAttributes(handle, &key, &alpha, &flags) != 0;
  seen.colourKey = (flags & LWA_COLORKEY) != 0;
  seen.alpha = (flags & LWA_ALPHA) != 0;
  // COLORREF keeps red in its low byte, so each channel is pulled out and repacked: red 0x11,
  // green 0x22, blue 0x33 becomes 0x112233.
  seen.key = (uint32_t{GetRValue(key)} << 16) | (uint32_t{GetGValue(key)} << 8) | GetBValue(key);
  return seen;
}

bool SharesDialogHistory() {
  return true;
}

DialogHistory ReadSharedDialogHistory() {
  DialogHistory history;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QtProject", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return history;
  }
  // The key is only probed for presence and closed at once; QSettings reads its values below.
  RegCloseKey(key);
  history.present = true;
  QSettings shared(kSharedDialogKey, QSettings::NativeFormat);
  history.oldState = shared.value(QStringLiteral("Qt/filedialog"));
  shared.beginGroup(QStringLiteral("FileDialog"));
  for (const QString& key : shared.childKeys()) history.group.insert(key, shared.value(key));
  return history;
}

void WriteSharedDialogHistory(const DialogHistory& history) {
  if (!history.present) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QtProject");
    return;
  }
  QSettings shared(kSharedDialogKey, QSettings::NativeFormat);
  // Both entries are cleared first so that nothing absent from `history` survives, and an invalid
  // oldState stays absent.
  shared.remove(QStringLiteral("FileDialog"));
  shared.remove(QStringLiteral("Qt/filedialog"));
  if (history.oldState.isValid())
    shared.setValue(QStringLiteral("Qt/filedialog"), history.oldState);
  shared.beginGroup(QStringLiteral("FileDialog"));
  for (auto value = history.group.cbegin(); value != history.group.cend(); ++value) {
    shared.setValue(value.key(), value.value());
  }
}

}  // namespace vendrola::test
