// What only a real X server shows: the title properties that window managers
// and task bars read, and the simple message dialog laid out in the fonts of
// a real screen, and the quit key of X11 desktops. Run on Xvfb by
// run_under_xvfb.sh; skipped on any other platform. No window manager runs
// there, so a window becomes active only when asked to.

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "tests/support/UiTestSupport.h"
#include "ui/MessageDialog.h"
#include "ui/Platform.h"

#if VENDROLA_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace vendrola;
using namespace vendrola::test;

namespace {

#if VENDROLA_HAVE_XCB

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

QByteArray Property(xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(),
      xcb_get_property(Connection(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr);
  QByteArray value;
  if (reply) {
    value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                       xcb_get_property_value_length(reply));
    std::free(reply);
  }
  return value;
}

xcb_atom_t Atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      Connection(), xcb_intern_atom(Connection(), 0, uint16_t(qstrlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The windows on the screen of the process `pid`, shown, by their captions.
QMultiMap<QString, WId> ShownWindowsOf(qint64 pid) {
  QMultiMap<QString, WId> shown;
  xcb_connection_t* connection = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
  if (!tree) return shown;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    const QByteArray owner = Property(children[i], Atom("_NET_WM_PID"));
    if (owner.size() != 4 || *reinterpret_cast<const quint32*>(owner.constData()) != pid) continue;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, children[i]), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (viewable) {
      shown.insert(QString::fromUtf8(Property(children[i], Atom("_NET_WM_NAME"))), children[i]);
    }
  }
  std::free(tree);
  return shown;
}

#endif

// The program itself, started as a file manager starts it, with a photo's
// name; ended with the test.
class StartedProgram {
 public:
  explicit StartedProgram(const QString& photo) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its state folder is one of its own, not the user's.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state_.path());
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral(VENDROLA_PROGRAM), {photo});
  }
  ~StartedProgram() {
    process_.kill();
    process_.waitForFinished();
  }
  qint64 Pid() const { return process_.processId(); }

 private:
  QTemporaryDir state_;
  QProcess process_;
};

}  // namespace

class X11WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
    // As at start-up: Qt fills an empty caption with this name.
    QApplication::setApplicationName(QStringLiteral("Vendrola"));
  }
  void init() {
    CreateForms();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
  }
  void cleanup() { DestroyForms(); }

  // _NET_WM_NAME and WM_NAME of the converter window are empty, each time it
  // is shown; those of the main window show that they are read at all.
  void converterCaptionIsEmptyInTheTitleProperties() {
    const QString main = QStringLiteral("Vendrola - 3.0");
    QCOMPARE(ShownCaptions(Form1), QStringList({main, main}));
    for (int showing = 0; showing < 2; ++showing) {
      Form2->show();
      QVERIFY(QTest::qWaitForWindowExposed(Form2));
      QCOMPARE(ShownCaptions(Form2), QStringList({QString(), QString()}));
      Form2->hide();
    }
  }

  // Where the desktop binds a key to quitting (Ctrl+Q on X11), it ends the
  // program from the password field, as "Sair" does. The window is made
  // active by hand, as no window manager does it here.
  void quitKeyEndsTheEventLoop() {
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (keys.isEmpty()) QSKIP("this platform binds no key to quitting");
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->Edit1->setFocus();
    QTimer::singleShot(0, Form1, [&keys] { QTest::keySequence(Form1->Edit1, keys.first()); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
  }

  // Started with a photo's name, as "Abrir com" in a file manager starts
  // it, the program shows its window with that photo in the view; started
  // with the name of a file that is not there, it shows the window and the
  // error box over it.
  void programStartedWithAPhotoShowsIt() {
#if VENDROLA_HAVE_XCB
    // Nothing of the test's own covers the program's window.
    Form1->hide();
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("minha foto ç.bmp"));
    QVERIFY(WriteFile(photo, ToByteArray(SolidPicture(30, 20, 0x804020)->SaveToBytes())));
    const QString main = QStringLiteral("Vendrola - 3.0");

    StartedProgram withPhoto(photo);
    // The view's centre, in the middle of the photo shown at its own size.
    const QPoint centre(16 + 257 / 2, 8 + 193 / 2);
    QRgb seen = 0;
    const bool shown = QTest::qWaitFor(
        [&] {
          const QList<WId> windows = ShownWindowsOf(withPhoto.Pid()).values(main);
          if (windows.size() != 1) return false;
          const QImage image =
              QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage();
          seen = image.isNull() ? 0 : image.pixel(centre);
          return qRgb(0x80, 0x40, 0x20) == seen;
        },
        10000);
    QVERIFY2(shown, qPrintable(QString::number(seen, 16)));
    QCOMPARE(ShownWindowsOf(withPhoto.Pid()).keys(), QStringList{main});

    StartedProgram withoutPhoto(dir.filePath(QStringLiteral("nada.bmp")));
    QVERIFY(QTest::qWaitFor(
        [&] {
          return ShownWindowsOf(withoutPhoto.Pid()).keys() ==
                 QStringList({QStringLiteral("Vendrola"), main});
        },
        10000));
#else
    QSKIP("built without libxcb");
#endif
  }

  // The converter's success message stays on one line, and the longest
  // message breaks within half the screen's width.
  void messagesBreakOnlyPastHalfTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("oneLine");
    // clang-format off
    QTest::newRow("converted")   << "Aquivo foi Gerado com exiito!" << true;
    QTest::newRow("no password") << "Entre com a Senha"             << true;
    QTest::newRow("long")        << QString(QStringLiteral("palavra ")).repeated(200).trimmed() << false;
    // clang-format on
  }
  void messagesBreakOnlyPastHalfTheScreen() {
    QFETCH(QString, text);
    QFETCH(bool, oneLine);
    int width = 0, lines = 0, natural = 0;
    bool seen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal->objectName() != QLatin1String("SimpleMessageDialog") ||
          !modal->windowHandle() || !modal->windowHandle()->isExposed())
        return;
      auto* label = modal->findChild<QLabel*>(QStringLiteral("Message"));
      const QFontMetrics metrics(label->font());
      width = label->width();
      lines = (label->height() - metrics.height()) / metrics.lineSpacing() + 1;
      natural = metrics.horizontalAdvance(text);
      seen = true;
      PressOk(modal);
    });
    poll.start(20);
    QTimer::singleShot(5000, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) CloseModal(modal);
    });
    ShowMessage(text);
    QVERIFY(seen);
    const int limit = QGuiApplication::primaryScreen()->geometry().width() / 2;
    QVERIFY(width <= limit);
    if (oneLine) {
      QCOMPARE(lines, 1);
      QVERIFY(width >= natural);
    } else {
      QVERIFY(lines > 1);
    }
  }
};

QTEST_MAIN(X11WindowTest)
#include "X11WindowTest.moc"
