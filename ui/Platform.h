#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;

namespace vendrola {

// The few services the program asks of the operating system itself. Each
// has the native call on Windows (PlatformWindows.cpp) and the nearest
// equivalent elsewhere (PlatformX11.cpp, for X11 and Qt's other platforms);
// the build takes one of the two.

// Text as the system's file functions and the picture code take it: the
// system's 8-bit code page on Linux (UTF-8); UTF-8 on Windows too, where the
// program's manifest makes it the ANSI code page and the file functions take
// names in UTF-16 made from it.
std::string ToSystemText(const QString& text);
QString FromSystemText(const std::string& text);

// Asks the system shell to open a web page in the default browser, with
// `parent` as the owner window. The outcome is not examined.
void OpenWebPage(QWidget* parent, const char* address);

// The system's error box: caption "Vendrola", stop icon, one OK button.
// Returns when the user has pressed OK.
void ShowErrorBox(QWidget* parent, const QString& text);

// Makes every pixel of `window` in the colour `key` see-through: the native
// colour key on Windows (when the system offers it), an emulation by window
// shape on X11 (and on the offscreen platform, which records the shape), and
// nothing elsewhere. Call once, when the window has been created.
void ApplyColourKey(QWidget* window, QRgb key);

// Gives `window` an empty caption also where the system would show a name in
// its place: on X11, Qt writes the application's name into the title
// properties of a window whose caption is empty, and on Windows into its
// native title. Call whenever the window is shown, once its native window
// exists.
void ShowEmptyCaption(QWidget* window);

// The captions the system shows for `window`: on X11 its _NET_WM_NAME and
// WM_NAME properties, which window managers and task bars read; on Windows
// its native title (GetWindowTextW), which the title bar and the task bar
// show; elsewhere the caption Qt gave its native window.
QStringList ShownCaptions(QWidget* window);

// The native calls behind the error box and the web page on Windows. The
// program makes them as they stand; a test puts its own in their place to
// see what the program asked of the system, as a real message box would
// wait for a user and a web page would open a browser. `owner` is the owner
// window's handle. They exist on every system, so that tests set them
// alike; only the Windows build calls them.
struct NativeCalls {
  std::function<void(void* owner, const std::wstring& text, const std::wstring& caption,
                     unsigned type)>
      messageBox;
  std::function<void(void* owner, const std::wstring& address)> openWebPage;
};
NativeCalls& WindowsCalls();

// Qt's file dialog reads a folder history from the user's settings as it is
// made, and writes it back as it is destroyed; on Windows into the registry
// (HKEY_CURRENT_USER\Software\QtProject), where Qt's settings paths cannot
// send it elsewhere, and reading alone makes the key. While one of these
// lives, the program sees the user's registry key through a key that it
// may only read and that holds no such history: the dialog finds none and
// can write none. Elsewhere, where the settings paths send the dialog's
// files nowhere, it does nothing.
class UserSettingsOutOfReach {
 public:
  UserSettingsOutOfReach();
  ~UserSettingsOutOfReach();
  UserSettingsOutOfReach(const UserSettingsOutOfReach&) = delete;
  UserSettingsOutOfReach& operator=(const UserSettingsOutOfReach&) = delete;

 private:
  void* stand_ = nullptr;
};

}  // namespace vendrola
