// The platform layer on Windows: the system's own calls.

#include <QWidget>
#include <QWindow>
#include "core/SystemWindows.h"
// shellapi.h relies on what windows.h declares.
#include <shellapi.h>

#include "core/FileNames.h"
#include "ui/Platform.h"

namespace vendrola {
namespace {

using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// Older systems lack colour-keyed windows, so the function is looked up by
// name rather than linked.
SetLayeredWindowAttributesFn LayeredWindowAttributes() {
  static const auto function =
      reinterpret_cast<SetLayeredWindowAttributesFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes")));
  return function;
}

HWND WindowHandle(QWidget* widget) {
  return widget ? reinterpret_cast<HWND>(widget->window()->winId()) : nullptr;
}

std::wstring WideText(const QString& text) {
  return text.toStdWString();
}

}  // namespace

// The program's manifest makes UTF-8 the ANSI code page; the file functions
// take names in UTF-16 made from it.
std::string ToSystemText(const QString& text) {
  return text.toUtf8().toStdString();
}

QString FromSystemText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

NativeCalls& WindowsCalls() {
  // The wide calls take every character of a file name in a message.
  static NativeCalls calls{
      [](void* owner, const std::wstring& text, const std::wstring& caption, unsigned type) {
        MessageBoxW(static_cast<HWND>(owner), text.c_str(), caption.c_str(), type);
      },
      [](void* owner, const std::wstring& address) {
        ShellExecuteW(static_cast<HWND>(owner), nullptr, address.c_str(), nullptr, nullptr,
                      SW_SHOWNORMAL);
      }};
  return calls;
}

void OpenWebPage(QWidget* parent, const char* address) {
  WindowsCalls().openWebPage(WindowHandle(parent), WideText(QString::fromLatin1(address)));
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  WindowsCalls().messageBox(WindowHandle(parent), WideText(text), L"Vendrola", MB_OK | MB_ICONSTOP);
}

void ApplyColourKey(QWidget* window, QRgb key) {
  const auto setAttributes = LayeredWindowAttributes();
  if (!setAttributes) return;
  const HWND handle = WindowHandle(window);
  SetWindowLongPtrW(handle, GWL_EXSTYLE, GetWindowLongPtrW(handle, GWL_EXSTYLE) | WS_EX_LAYERED);
  setAttributes(handle, RGB(qRed(key), qGreen(key), qBlue(key)), 0, LWA_COLORKEY);
}

void ShowEmptyCaption(QWidget* window) {
  window->setWindowTitle(QString());
  // Qt gives a window without a caption the program's name as its native
  // title, which the title bar and the task bar would show.
  if (window->windowHandle()) SetWindowTextW(reinterpret_cast<HWND>(window->winId()), L"");
}

QStringList ShownCaptions(QWidget* window) {
  if (!window->windowHandle()) return {window->windowTitle()};
  const HWND handle = reinterpret_cast<HWND>(window->winId());
  std::wstring title(static_cast<size_t>(GetWindowTextLengthW(handle)) + 1, L'\0');
  title.resize(
      static_cast<size_t>(GetWindowTextW(handle, title.data(), static_cast<int>(title.size()))));
  return {QString::fromStdWString(title)};
}

UserSettingsOutOfReach::UserSettingsOutOfReach() {
  // HKEY_LOCAL_MACHINE\HARDWARE, opened for reading only, holds no
  // Software\QtProject: Qt finds no history there, and its attempts to make
  // or write keys are refused, as the handle grants no writing.
  HKEY stand = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE", 0, KEY_READ, &stand) != ERROR_SUCCESS) return;
  if (RegOverridePredefKey(HKEY_CURRENT_USER, stand) != ERROR_SUCCESS) {
    RegCloseKey(stand);
    return;
  }
  stand_ = stand;
}

UserSettingsOutOfReach::~UserSettingsOutOfReach() {
  if (!stand_) return;
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(static_cast<HKEY>(stand_));
}

}  // namespace vendrola
