// What only a real X server shows: the title properties that window managers
// and task bars read, and the simple message dialog laid out in the fonts of
// a real screen, and the quit key of X11 desktops. Run on Xvfb by
// run_under_xvfb.sh; skipped on any other platform. No window manager runs
// there, so a window becomes active only when asked to.

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "tests/support/UiTestSupport.h"
#include "ui/MessageDialog.h"
#include "ui/Platform.h"

using namespace vendrola;
using namespace vendrola::test;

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
