/*
 * Implements the platform layer twice, chosen by _WIN32: on Windows, UTF-8 text, the error box and
 * the web page through the replaceable WindowsCalls table, DeleteFileW and a native layered colour
 * key; elsewhere, the locale's 8-bit text, QDesktopServices, std::remove, a QMessageBox and a
 * ColourKeyMask. The results of the system calls are not examined.
 */
#include "Platform.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>
#include <cstdio>

#include "ColourKey.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h relies on what windows.h declares.
#include <shellapi.h>

#include "PathNames.h"
#endif

namespace vendrola {

#ifdef _WIN32

std::string ToSystemText(const QString& text) {
  return text.toUtf8().toStdString();
}

QString FromSystemText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

#else

std::string ToSystemText(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

QString FromSystemText(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

#endif

#ifdef _WIN32

namespace {

using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// Older systems lack colour-keyed windows, so the function is looked up by
// name rather than linked.
SetLayeredWindowAttributesFn LayeredWindowAttributes() {
  // Looked up on the first call and kept for the run; null where the system lacks it.
  static const auto function =
      reinterpret_cast<SetLayeredWindowAttributesFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes")));
  return function;
}

HWND WindowHandle(QWidget* widget) {
  // The top-level window's handle, so a child widget still owns the box; a null widget gives no
  // owner.
  return widget ? reinterpret_cast<HWND>(widget->window()->winId()) : nullptr;
}

std::wstring WideText(const QString& text) {
  return text.toStdWString();
}

}  // namespace

// Built on the first call; callers go through this reference, so a test that replaces a member
// sees every later call.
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
  // The address is read as Latin-1.
  WindowsCalls().openWebPage(WindowHandle(parent), WideText(QString::fromLatin1(address)));
}

void RemoveFile(const std::string& fileName) {
  DeleteFileW(WideName(fileName).c_str());
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  WindowsCalls().messageBox(WindowHandle(parent), WideText(text), L"Vendrola", MB_OK | MB_ICONSTOP);
}

void ApplyColourKey(QWidget* window, QRgb key) {
  const auto setAttributes = LayeredWindowAttributes();
  if (!setAttributes) return;
  const HWND handle = WindowHandle(window);
  // OR-ing keeps the window's other extended styles; the layered style must be set before the
  // attributes apply.
  SetWindowLongPtrW(handle, GWL_EXSTYLE, GetWindowLongPtrW(handle, GWL_EXSTYLE) | WS_EX_LAYERED);
  // Only the key's red, green and blue count; the 0 alpha is ignored with LWA_COLORKEY alone.
  setAttributes(handle, RGB(qRed(key), qGreen(key), qBlue(key)), 0, LWA_COLORKEY);
}

#else

void OpenWebPage(QWidget*, const char* address) {
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(address)));
}

void RemoveFile(const std::string& fileName) {
  std::remove(fileName.c_str());
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Vendrola"), text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("ErrorBox"));
  // Blocks input to every window of the program until OK is pressed.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ApplyColourKey(QWidget* window, QRgb key) {
  // Only X11 applies a window's shape to what is shown; the offscreen
  // platform keeps it, which lets the emulation be checked without a screen.
  const QString platform = QGuiApplication::platformName();
  // Each call makes a new mask; on other platforms nothing happens.
  if (platform == QLatin1String("xcb") || platform == QLatin1String("offscreen")) {
    new ColourKeyMask(window, key);
  }
}

#endif

}  // namespace vendrola
