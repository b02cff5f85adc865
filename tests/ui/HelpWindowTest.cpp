// The help window: its texts, and closing by a click on its background only.

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "tests/support/UiTestSupport.h"
#include "ui/Bevel.h"

using namespace vendrola;
using namespace vendrola::test;

// Each test starts from freshly made forms in init and ends by destroying them in cleanup, so a
// help window moved, shown or closed in one test does not carry over into the next; Form3 is the
// window that Form1's Button3 brings up.
class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    CreateForms();
    // Waiting until Form1 is active means the clicks and keys of each test reach a window the
    // system has already shown and focused.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
  }
  void cleanup() { DestroyForms(); }

  // A screen reader names the window by its caption and reads each line;
  // the line under the first sentence is a separator it passes over.
  void screenReadersHearEachName_data() {
    // clang-format off
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("window") << "Form3" << int(QAccessible::Window) << "Ajuda:";
    QTest::newRow("first line") << "Label1" << int(QAccessible::StaticText) << "Este programa codifica sua imagem com uma senha desejada.";
    QTest::newRow("separator") << "Panel1" << int(QAccessible::Separator) << "";
    QTest::newRow("credit") << "Label5" << int(QAccessible::StaticText) << "Vendrola 3.0 - feito pela equipe Vendrola.";
    // clang-format on
  }
  void screenReadersHearEachName() {
    QFETCH(QString, object);
    QFETCH(int, role);
    QFETCH(QString, name);
    Form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // findChild searches only the children of Form3, so the row that names the window itself is
    // matched by its object name instead.
    QWidget* widget = object == Form3->objectName() ? Form3 : Form3->findChild<QWidget*>(object);
    QVERIFY(widget);
    const Heard heard = HeardOf(widget);
    QCOMPARE(int(heard.role), role);
    QCOMPARE(heard.name, name);
    // This is checked in every row: besides the control asked for, no control of the window is
    // left for a screen reader to call by its role alone.
    QCOMPARE(UnnamedControls(Form3), QStringList());
  }

  void windowIsASmallToolWindow() {
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Ajuda:"));
    QCOMPARE(Form3->size(), QSize(331, 144));
    // Equal minimum and maximum sizes leave the window no room to be resized.
    QCOMPARE(Form3->minimumSize(), Form3->maximumSize());
    QVERIFY(Form3->windowFlags().testFlag(Qt::Tool));
    QVERIFY(Form3->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(Form3->font().pixelSize(), 11);
  }

  void textsAreExact_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Label1") << "Este programa codifica sua imagem com uma senha desejada." << QRect(8, 8, 313, 26);
    QTest::newRow("Label2") << "Ele apenas codifica BMP, porem o programa converte fotos JPG" << QRect(8, 48, 304, 13);
    QTest::newRow("Label3") << "para BMP, caso você precise." << QRect(8, 64, 143, 13);
    QTest::newRow("Label4") << "Programa ideal para todos tipos de usuarios." << QRect(8, 80, 208, 13);
    QTest::newRow("Label6") << "Recomenda-se que use uma senha de 8 (oito) digitos." << QRect(8, 96, 254, 13);
    // clang-format on
  }
  void textsAreExact() {
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    auto* label = Form3->findChild<QLabel*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Only the position and the height are fixed; the width is a lower bound, because the label
    // grows with the font at hand.
    QCOMPARE(label->pos(), geometry.topLeft());
    QCOMPARE(label->height(), geometry.height());
    QVERIFY(label->width() >= geometry.width());
    // The whole caption shows, inside the window, on one line.
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(text) <= label->width());
    // The label's right edge stays left of the 331-pixel window width, so the caption that fits
    // the label also fits the window.
    QVERIFY(label->geometry().right() < Form3->width());
  }

  void creditAndLineArePresent() {
    QVERIFY(!Form3->Label5->text().isEmpty());
    QCOMPARE(Form3->Label5->pos(), QPoint(8, 120));
    // The line is 306 pixels long and 2 high, at y 31, just under the first sentence.
    QCOMPARE(Form3->Panel1->geometry(), QRect(8, 31, 306, 2));
  }

  // Clicks on the labels and the line do nothing; a click on the background
  // closes the window, and so does the close box.
  void closesOnABackgroundClickOnly_data() {
    // clang-format off
    QTest::addColumn<QString>("target");  // empty: the window's background
    QTest::addColumn<bool>("closes");
    QTest::newRow("label") << "Label2" << false;
    QTest::newRow("word-wrapped label") << "Label1" << false;
    QTest::newRow("credit") << "Label5" << false;
    QTest::newRow("line") << "Panel1" << false;
    QTest::newRow("background") << "" << true;
    // clang-format on
  }
  void closesOnABackgroundClickOnly() {
    QFETCH(QString, target);
    QFETCH(bool, closes);
    bool visibleAfterClick = true;
    // AnswerModal clicks the help button and hands the window that comes up to the callback; its
    // result names that window and tells whether waiting for it timed out.
    const ModalSeen seen =
        AnswerModal([] { Form1->Button3->click(); },
                    [&](QWidget* form) {
                      if (target.isEmpty()) {
                        // The point (320, 40) lies below the line at y 31 to 32 and above Label2
                        // at y 48, and past the end of every shorter label, so only the window's
                        // background is under it.
                        QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(320, 40));
                      } else {
                        QWidget* control = form->findChild<QWidget*>(target);
                        // (1, 1) is inside the control's own corner, so the click lands on the
                        // control and not on the window around it.
                        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(1, 1));
                      }
                      // The visibility is read before the close below, which would otherwise make
                      // every row look closed.
                      visibleAfterClick = form->isVisible();
                      // Closing by hand when the click left the window open ends the modal
                      // showing, so AnswerModal returns in every row.
                      if (visibleAfterClick) form->close();  // the close box
                    });
    QCOMPARE(seen.objectName, QStringLiteral("Form3"));
    QVERIFY(!seen.timedOut);
    QCOMPARE(visibleAfterClick, !closes);
    // However the showing ended, the window is hidden once it is over.
    QVERIFY(!Form3->isVisible());
  }

  void laterShowingsKeepThePlace() {
    AnswerModal([] { Form1->Button3->click(); },
                [](QWidget* form) {
                  // A move of (37, 21) gives a place the window would not take by chance.
                  form->move(form->pos() + QPoint(37, 21));
                  form->close();
                });
    const QPoint moved = Form3->pos();
    QPoint shownAt;
    AnswerModal([] { Form1->Button3->click(); },
                [&](QWidget* form) {
                  shownAt = form->pos();
                  form->close();
                });
    // The second showing comes up where the first one was left, not at a new place.
    QCOMPARE(shownAt, moved);
  }
};

// QTEST_MAIN supplies main, which makes the application and runs each private slot as a test; the
// moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
