// The platform layer on X11 and Qt's other platforms (offscreen, Wayland):
// Qt's own services, and a few window properties written through the X
// connection Qt already holds.

#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include "ui/ColourKey.h"
#include "ui/Form.h"
#include "ui/Platform.h"

#if VENDROLA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vendrola {

std::string ToSystemText(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

QString FromSystemText(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

NativeCalls& WindowsCalls() {
  // Never called here: the error box and the web page take Qt's way.
  static NativeCalls calls;
  return calls;
}

void OpenWebPage(QWidget*, const char* address) {
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(address)));
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Vendrola"), text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("ErrorBox"));
  // Qt leaves room for the caption and some 50 pixels only, too narrow for
  // the title bars of most desktops when the message is short ("Erro !").
  // The box takes its width from its layout: an empty item as wide as the
  // caption needs, laid under the buttons' row, widens it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const QMargins margins = grid->contentsMargins();
    const int width = CaptionWidth(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed), grid->rowCount() - 1, 0, 1,
                  grid->columnCount());
  }
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ApplyColourKey(QWidget* window, QRgb key) {
  // Only X11 applies a window's shape to what is shown; the offscreen
  // platform keeps it, which lets the emulation be checked without a screen.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb") || platform == QLatin1String("offscreen")) {
    new ColourKeyMask(window, key);
  }
}

// Qt's settings paths already keep the dialog's history off disk here.
UserSettingsOutOfReach::UserSettingsOutOfReach() = default;
UserSettingsOutOfReach::~UserSettingsOutOfReach() = default;

#if VENDROLA_HAVE_XCB

namespace {

xcb_connection_t* X11Connection() {
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

QString TextProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  QString text;
  if (reply) {
    const char* bytes = static_cast<const char*>(xcb_get_property_value(reply));
    text = QString::fromUtf8(bytes, xcb_get_property_value_length(reply));
    std::free(reply);
  }
  return text;
}

}  // namespace

#endif

void ShowEmptyCaption(QWidget* window) {
  window->setWindowTitle(QString());
#if VENDROLA_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  if (!connection || !window->windowHandle()) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, Atom(connection, "_NET_WM_NAME"),
                      Atom(connection, "UTF8_STRING"), 8, 0, nullptr);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      0, nullptr);
  xcb_flush(connection);
#endif
}

QStringList ShownCaptions(QWidget* window) {
#if VENDROLA_HAVE_XCB
  if (xcb_connection_t* connection = X11Connection(); connection && window->windowHandle()) {
    const auto id = static_cast<xcb_window_t>(window->winId());
    return {TextProperty(connection, id, Atom(connection, "_NET_WM_NAME")),
            TextProperty(connection, id, XCB_ATOM_WM_NAME)};
  }
#endif
  return {window->windowHandle() ? window->windowHandle()->title() : window->windowTitle()};
}

}  // namespace vendrola
