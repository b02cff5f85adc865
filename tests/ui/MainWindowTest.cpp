// The main window driven as a user would: its start-up state, the password
// field, Enter and the default button, the coding command with every way it
// can end, the picture view, the colour key and the window commands.

#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/Messages.h"
#include "core/PixelColours.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UiTestSupport.h"
#include "ui/ColourKey.h"
#include "ui/ErrorBox.h"
#include "ui/Form.h"
#include "ui/MessageDialog.h"
#include "ui/Platform.h"
#include "ui/QtTexts.h"
#include "ui/StatusBar.h"

using namespace vendrola;
using namespace vendrola::test;

namespace {

// The key colour: the colour-key tests expect pixels of the main window in exactly this colour to
// be cut out of its shape or keyed out by Windows.
constexpr uint32_t kLime = 0x00FF00;

// Returns an empty name when no widget of Form1 has the focus, so a lost focus fails a comparison
// instead of dereferencing null.
QString FocusName() {
  return Form1->focusWidget() ? Form1->focusWidget()->objectName() : QString();
}

// Counts the paints a widget receives, and those made under the busy cursor.
class PaintCounter : public QObject {
 public:
  // As an event filter of the widget it counts from construction until it is destroyed, when Qt
  // drops the filter.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;
  int busy = 0;

 protected:
  // Returning false lets every paint still reach the widget; a paint is counted as busy when the
  // application's override cursor at that moment is the wait cursor.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++count;
      const QCursor* cursor = QApplication::overrideCursor();
      if (cursor && cursor->shape() == Qt::WaitCursor) ++busy;
    }
    return false;
  }
};

}  // namespace

// Receives the web-page requests that would otherwise start a browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // The addresses asked for, in the order they came.
  QList<QUrl> urls;

 public slots:
  // Declared as a slot so that QDesktopServices can call it by the name "OpenUrl" passed to
  // setUrlHandler.
  void OpenUrl(const QUrl& url) { urls.append(url); }
};

// Each test gets new forms from init, made active before it runs; cleanup destroys them and then
// checks that no override cursor is left, so a busy cursor that a command forgets to remove fails
// the test that left it.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    CreateForms();
    // activateWindow only asks for the window to become active; the wait then confirms it, so the
    // keys sent by the tests go to Form1.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
  }

  // What a screen reader says of each part; the password field is named by
  // its label, not by the caption of the group box around it.
  void screenReadersHearEachName_data() {
    // clang-format off
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("window") << "Form1" << int(QAccessible::Window) << "Vendrola - 3.0";
    QTest::newRow("picture") << "Image1" << int(QAccessible::Graphic) << "Foto";
    QTest::newRow("coding") << "BitBtn1" << int(QAccessible::Button) << "Codigo";
    QTest::newRow("line") << "Bevel1" << int(QAccessible::Separator) << "";
    QTest::newRow("group") << "GroupBox1" << int(QAccessible::Grouping) << "Funções";
    QTest::newRow("label") << "Label2" << int(QAccessible::StaticText) << "Senha da Imagem";
    QTest::newRow("password") << "Edit1" << int(QAccessible::EditableText) << "Senha da Imagem";
    QTest::newRow("converter") << "Button4" << int(QAccessible::Button) << "Converter  bmp/jpg";
    QTest::newRow("status bar") << "StatusBar1" << int(QAccessible::StatusBar) << "Barra de status";
    // clang-format on
  }
  void screenReadersHearEachName() {
    QFETCH(QString, object);
    QFETCH(int, role);
    QFETCH(QString, name);
    // findChild does not return the form itself, so the row for the window is matched by object
    // name.
    QWidget* widget = object == Form1->objectName() ? Form1 : Form1->findChild<QWidget*>(object);
    QVERIFY(widget);
    const Heard heard = HeardOf(widget);
    QCOMPARE(int(heard.role), role);
    QCOMPARE(heard.name, name);
  }

  // Qt's own texts speak Portuguese once its translation is loaded as the
  // program loads it at start-up; the program's own captions stay as they
  // are; and without the translator, Qt is in English again.
  void qtTextsArePortuguese_data() {
    // clang-format off
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << "Cancelar";
    QTest::newRow("close") << int(QDialogButtonBox::Close) << "Fechar";
    QTest::newRow("yes") << int(QDialogButtonBox::Yes) << "&Sim";
    // clang-format on
  }
  void qtTextsArePortuguese() {
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto which = QDialogButtonBox::StandardButton(button);
    {
      // The translator lives only in this block, where standard buttons made inside it get Qt's
      // Portuguese texts.
      const auto translator = UsePortugueseQtTexts();
      if (!translator) {
        QSKIP(
            "Qt's translation qtbase_pt_BR.qm is not installed (Debian package "
            "qt6-translations-l10n; on Windows, a translations folder beside the program)");
      }
      QDialogButtonBox box(which);
      QCOMPARE(box.button(which)->text(), text);
      // The program's own caption is not run through Qt's translation.
      QCOMPARE(Form1->BitBtn1->text(), QStringLiteral("Codigo"));
    }
    // Made after the block, once the translator is gone, so the same standard button must show a
    // different text again.
    QDialogButtonBox box(which);
    QVERIFY(box.button(which)->text() != text);
  }

  // No part of the window is left to be called by its role alone, and the
  // names are not the captions changed: those stay as they were.
  void everyPartHasAName() {
    QCOMPARE(UnnamedControls(Form1), QStringList());
    // The group box caption keeps its blanks and colon; the accessible name heard for it is
    // "Funções" without them.
    QCOMPARE(Form1->GroupBox1->title(), QStringLiteral(" Funções: "));
    QCOMPARE(Form1->Label2->text(), QStringLiteral("Senha da Imagem"));
  }
  void cleanup() {
    DestroyForms();
    // This runs after DestroyForms, so an override cursor still set here was left by the test's
    // own commands.
    QVERIFY(!QApplication::overrideCursor());
  }

  // --- Start-up ------------------------------------------------------------

  void startsWithOnlyTheMainWindowShown() {
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Vendrola - 3.0"));
    QCOMPARE(Form1->size(), QSize(506, 266));
    // Equal minimum and maximum sizes keep the window at 506×266.
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    const Qt::WindowFlags flags = Form1->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The title bar offers only the close box; Button5 is the window's own way to minimise.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(Form1->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(Form1->font().pixelSize(), 11);
    QCOMPARE(FocusName(), QStringLiteral("BitBtn1"));

    const QRect desktop = Form1->screen()->virtualGeometry();
    const QRect frame = Form1->frameGeometry();
    // The frame is centred on the virtual desktop with integer halves: on a 1920×1080 desktop at
    // (0, 0), a 512×296 frame has its top-left at (704, 392).
    QCOMPARE(frame.topLeft(), desktop.topLeft() + QPoint((desktop.width() - frame.width()) / 2,
                                                         (desktop.height() - frame.height()) / 2));

    // The converter and help windows exist from the start but stay hidden until their buttons are
    // clicked.
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form2->windowTitle(), QString());
    QCOMPARE(Form2->size(), QSize(386, 107));
    QVERIFY(Form2->windowFlags().testFlag(Qt::Tool));
  }

  void controlsSitWhereTheLayoutPutsThem_data() {
    // clang-format off
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Image1") << "Form1" << "" << QRect(16, 8, 257, 193);
    QTest::newRow("BitBtn1") << "Form1" << "Codigo" << QRect(16, 208, 257, 25);
    QTest::newRow("Bevel1") << "Form1" << "" << QRect(16, 240, 255, 3);
    QTest::newRow("GroupBox1") << "Form1" << " Funções: " << QRect(282, 8, 209, 233);
    QTest::newRow("Button1") << "GroupBox1" << "Abrir Foto" << QRect(8, 24, 193, 25);
    QTest::newRow("Button2") << "GroupBox1" << "Salvar Foto" << QRect(8, 56, 193, 25);
    QTest::newRow("Button4") << "GroupBox1" << "Converter  bmp/jpg" << QRect(8, 88, 193, 25);
    QTest::newRow("Label2") << "GroupBox1" << "Senha da Imagem" << QRect(8, 120, 86, 13);
    QTest::newRow("Edit1") << "GroupBox1" << "" << QRect(8, 136, 193, 21);
    QTest::newRow("Button7") << "GroupBox1" << "Outros Programas" << QRect(8, 168, 121, 25);
    QTest::newRow("Button5") << "GroupBox1" << "Minimizar" << QRect(136, 168, 65, 25);
    QTest::newRow("Button6") << "GroupBox1" << "Sair" << QRect(8, 200, 121, 25);
    QTest::newRow("Button3") << "GroupBox1" << "Ajuda" << QRect(136, 200, 65, 25);
    QTest::newRow("StatusBar1") << "Form1" << "" << QRect(0, 247, 506, 19);
    // clang-format on
  }
  void controlsSitWhereTheLayoutPutsThem() {
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    // Each row's tag is the object name of the control it describes.
    auto* control = Form1->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QString shown;
    // Each cast picks the caption of its kind of control; for the picture, the line and the status
    // bar none matches and the caption stays empty.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
    if (auto* box = qobject_cast<QGroupBox*>(control)) shown = box->title();
    if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) shown = edit->text();
    QCOMPARE(shown, caption);
    if (qobject_cast<QLabel*>(control)) {
      // A label is as wide as its caption needs in the font at hand.
      QCOMPARE(control->pos(), geometry.topLeft());
      QCOMPARE(control->height(), geometry.height());
      // A label may be wider than the row says, but never narrower than its own size hint.
      QVERIFY(control->width() >= geometry.width());
      QVERIFY(control->width() >= control->sizeHint().width());
    } else {
      QCOMPARE(control->geometry(), geometry);
    }
  }

  void codingButtonShowsTheCheckMark() { QVERIFY(!Form1->BitBtn1->icon().isNull()); }

  void tabVisitsTheControlsInOrder() {
    // Starting from BitBtn1, which holds the focus at start, nine Tabs visit every other control
    // and end back on it.
    const QStringList expected = {"Button1", "Button2", "Button4", "Button5", "Button6",
                                  "Edit1",   "Button3", "Button7", "BitBtn1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
      // Each Tab goes to whichever widget has the focus now, so it moves on from where the last
      // one left.
      QTest::keyClick(Form1->focusWidget(), Qt::Key_Tab);
      visited << FocusName();
    }
    QCOMPARE(visited, expected);
  }

  void statusBarHasThreeSunkenPanels() {
    const std::vector<QRect> panels = Form1->StatusBar1->PanelRects();
    QCOMPARE(panels.size(), size_t{3});
    // right() + 1 is where a panel ends: the three panels end at 140, 360 and the bar's full width
    // of 506.
    QCOMPARE(panels[0].right() + 1, 140);
    QCOMPARE(panels[1].right() + 1, 360);
    QCOMPARE(panels[2].right() + 1, 506);
    const QFontMetrics shown(Form1->StatusBar1->font());
    const QFontMetrics system(QApplication::font());
    // The bar's font measures as the application font does, not as the windows' 11-pixel font.
    QCOMPARE(shown.height(), system.height());
    QCOMPARE(shown.horizontalAdvance("Vendrola"), system.horizontalAdvance("Vendrola"));
  }

  // The bar is painted in the button face of the dialogs, not in the main
  // window's white: inside a panel and between two panels.
  void statusBarIsPaintedInTheDialogsButtonFace() {
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    // The converter's own background, below its group box.
    const QColor face = Form2->grab().toImage().pixelColor(385, 106);
    // (385, 106) is the bottom-right pixel of the 386×107 converter, taken while it is shown.
    Form2->hide();
    // A white face would let the check pass against the main window's white, so it is ruled out
    // first.
    QVERIFY(face != QColor(Qt::white));
    const QImage bar = Form1->StatusBar1->grab().toImage();
    // The grab holds device pixels, so each logical point is scaled by the ratio before it is
    // read.
    const qreal ratio = bar.devicePixelRatio();
    // The x values 70 and 430 lie inside the first and third panels; 141 lies just past the first
    // panel's end at 140, between two panels.
    for (const QPoint point : {QPoint(70, 10), QPoint(141, 10), QPoint(430, 10)}) {
      QCOMPARE(bar.pixelColor((QPointF(point) * ratio).toPoint()), face);
    }
  }

  // --- The password field --------------------------------------------------

  void passwordFilterKeepsDigitsAndBackspace_data() {
    // clang-format off
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("text");
    QTestEventList letterBetweenDigits;
    letterBetweenDigits.addKeyClicks("12a3");
    QTest::newRow("letter between digits") << letterBetweenDigits << "123";
    QTestEventList backspace;
    backspace.addKeyClicks("123");
    backspace.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace deletes") << backspace << "12";
    QTestEventList signs;
    signs.addKeyClicks(" -+$xX.5");
    QTest::newRow("blank, signs, hex marks dropped") << signs << "5";
    QTestEventList keypad;
    keypad.addKeyClick(Qt::Key_7, Qt::KeypadModifier);
    QTest::newRow("keypad digit passes") << keypad << "7";
    QTestEventList ctrlV;
    ctrlV.addKeyClick('1');
    ctrlV.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    QTest::newRow("Ctrl+V is a dropped character") << ctrlV << "1";
    QTestEventList ctrlA;
    ctrlA.addKeyClicks("12");
    ctrlA.addKeyClick(Qt::Key_A, Qt::ControlModifier);
    ctrlA.addKeyClick('3');
    QTest::newRow("Ctrl+A selects nothing") << ctrlA << "123";
    QTestEventList escape;
    escape.addKeyClick('4');
    escape.addKeyClick(Qt::Key_Escape);
    QTest::newRow("Escape does nothing") << escape << "4";
    QTestEventList editing;
    editing.addKeyClicks("12");
    editing.addKeyClick(Qt::Key_Left);
    editing.addKeyClick(Qt::Key_Delete);
    QTest::newRow("arrows and Delete still edit") << editing << "1";
    QTestEventList shiftEnter;
    shiftEnter.addKeyClick('1');
    shiftEnter.addKeyClick(Qt::Key_Return, Qt::ShiftModifier);
    QTest::newRow("Shift+Enter types nothing, codes nothing") << shiftEnter << "1";
    // clang-format on
  }
  void passwordFilterKeepsDigitsAndBackspace() {
    QFETCH(QTestEventList, keys);
    QFETCH(QString, text);
    // The clipboard holds digits, so a Ctrl+V that did paste would show up as "999" in the field.
    QGuiApplication::clipboard()->setText(QStringLiteral("999"));
    Form1->Edit1->setFocus();
    keys.simulate(Form1->Edit1);
    QCOMPARE(Form1->Edit1->text(), text);
    // None of these keys may leave a dialog open.
    QVERIFY(!QApplication::activeModalWidget());
  }

  void typedAccentedLettersAreDropped() {
    Form1->Edit1->setFocus();
    for (const QString& typed :
         {QStringLiteral("1"), QStringLiteral("é"), QStringLiteral("ç"), QStringLiteral("2")}) {
      // Key_unknown with a text makes an event that carries only the character, as a composed
      // accent arrives.
      QTest::sendKeyEvent(QTest::Click, Form1->Edit1, Qt::Key_unknown, typed, Qt::NoModifier);
    }
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("12"));
  }

  void pastedTextIsNotFilteredNorLimited() {
    QGuiApplication::clipboard()->setText(QStringLiteral(" -12x"));
    // paste() goes around the key filter: blanks, signs and letters are all kept.
    Form1->Edit1->paste();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral(" -12x"));
    const QString long_digits(40000, u'7');
    QGuiApplication::clipboard()->setText(long_digits);
    Form1->Edit1->clear();
    Form1->Edit1->paste();
    // All 40 000 pasted digits are kept, so the field has no length limit at least up to that
    // size.
    QCOMPARE(Form1->Edit1->text(), long_digits);
  }

  void passwordIsMasked() {
    Form1->Edit1->setText(QStringLiteral("1234"));
    QCOMPARE(Form1->Edit1->echoMode(), QLineEdit::Password);
    // The display text holds only mask characters, so the typed 1 never shows.
    QVERIFY(!Form1->Edit1->displayText().contains(u'1'));
  }

  // Every Ctrl+letter typed into the field is dropped, also those that the
  // field would take as its own commands (undo, paste, select all) and those
  // that are shortcuts of the window, which run their command instead.
  void everyCtrlLetterIsDroppedFromThePasswordField_data() {
    QTest::addColumn<int>("key");
    // Qt::Key_A to Qt::Key_Z are consecutive codes, so key − Key_A is the letter's offset: Key_C
    // names its row "Ctrl+C".
    for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key) {
      QTest::addRow("Ctrl+%c", char('A' + key - Qt::Key_A)) << key;
    }
  }
  void everyCtrlLetterIsDroppedFromThePasswordField() {
    QFETCH(int, key);
    QGuiApplication::clipboard()->setText(QStringLiteral("999"));
    Form1->Edit1->setFocus();
    QTest::keyClicks(Form1->Edit1, QStringLiteral("12"));
    // A Ctrl+letter that is a shortcut of the window may open a dialog; CloseModal closes it so
    // the test can go on.
    const ModalSeen seen = AnswerModal(
        [&] { QTest::keyClick(Form1->Edit1, Qt::Key(key), Qt::ControlModifier); }, CloseModal);
    QVERIFY(!seen.timedOut);
    QVERIFY(Form1->isVisible());
    // The focus is set again because a dialog that came and went may have left it elsewhere.
    Form1->Edit1->setFocus();
    QTest::keyClick(Form1->Edit1, Qt::Key_3);
    // Only the "3" is added to "12": the Ctrl+letter put nothing into the field and removed
    // nothing from it.
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("123"));
  }

  // The platform's keys for open, save and help click those buttons
  // wherever the focus is, the password field included, whose text stays.
  void standardKeysClickTheirButtons_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("window");
    // clang-format off
    QTest::newRow("Open in Edit1")         << int(QKeySequence::Open)         << "Edit1"   << "OpenPictureDialog";
    QTest::newRow("Open on Codigo")        << int(QKeySequence::Open)         << "BitBtn1" << "OpenPictureDialog";
    QTest::newRow("Save in Edit1")         << int(QKeySequence::Save)         << "Edit1"   << "SavePictureDialog";
    QTest::newRow("Save on Sair")          << int(QKeySequence::Save)         << "Button6" << "SavePictureDialog";
    QTest::newRow("Help in Edit1")         << int(QKeySequence::HelpContents) << "Edit1"   << "Form3";
    QTest::newRow("Help on Converter")     << int(QKeySequence::HelpContents) << "Button4" << "Form3";
    QTest::newRow("Help on Abrir Foto")    << int(QKeySequence::HelpContents) << "Button1" << "Form3";
    // clang-format on
  }
  void standardKeysClickTheirButtons() {
    QFETCH(int, command);
    QFETCH(QString, focus);
    QFETCH(QString, window);
    // A standard key can have several bindings on one platform; each binding is tried in turn.
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::StandardKey(command));
    QVERIFY(!keys.isEmpty());
    Form1->Edit1->setFocus();
    // "12" is typed first, so any binding that reached the field as text or as an edit command
    // would change it.
    QTest::keyClicks(Form1->Edit1, QStringLiteral("12"));
    auto* control = Form1->findChild<QWidget*>(focus);
    control->setFocus();
    for (const QKeySequence& key : keys) {
      const ModalSeen seen = AnswerModal([&] { QTest::keySequence(control, key); }, CloseModal);
      QCOMPARE(seen.objectName, window);
      QVERIFY(!seen.timedOut);
      // An empty list of unexpected windows means nothing came up besides the expected dialog.
      QVERIFY(seen.unexpected.isEmpty());
    }
    // The field keeps "12" after every binding, even with the focus inside it.
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("12"));
    // The buttons keep their captions.
    QCOMPARE(Form1->Button1->text(), QStringLiteral("Abrir Foto"));
    QCOMPARE(Form1->Button2->text(), QStringLiteral("Salvar Foto"));
    QCOMPARE(Form1->Button3->text(), QStringLiteral("Ajuda"));
  }

  // --- Enter and the default button -------------------------------------------

  void enterClicksTheActiveButton_data() {
    // clang-format off
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("window");
    QTest::newRow("Enter in Edit1 codes") << "Edit1" << int(Qt::Key_Return) << "SimpleMessageDialog";
    QTest::newRow("keypad Enter in Edit1 codes") << "Edit1" << int(Qt::Key_Enter) << "SimpleMessageDialog";
    QTest::newRow("on Codigo") << "BitBtn1" << int(Qt::Key_Return) << "SimpleMessageDialog";
    QTest::newRow("on Abrir Foto") << "Button1" << int(Qt::Key_Return) << "OpenPictureDialog";
    QTest::newRow("on Salvar Foto") << "Button2" << int(Qt::Key_Return) << "SavePictureDialog";
    QTest::newRow("on Converter") << "Button4" << int(Qt::Key_Return) << "Form2";
    QTest::newRow("on Ajuda") << "Button3" << int(Qt::Key_Return) << "Form3";
    // clang-format on
  }
  void enterClicksTheActiveButton() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, window);
    auto* control = Form1->findChild<QWidget*>(focus);
    control->setFocus();
    // CloseModal closes whatever window the Enter brings up, so the row can only check which one
    // it was.
    const ModalSeen seen = AnswerModal([&] { QTest::keyClick(control, Qt::Key(key)); }, CloseModal);
    QCOMPARE(seen.objectName, window);
    QVERIFY(!seen.timedOut);
  }

  void activeButtonCarriesTheDefaultFrame_data() {
    // clang-format off
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("active");
    // While the password field has the focus, Codigo is the default button, so Enter there starts
    // the coding.
    QTest::newRow("password field") << "Edit1" << "BitBtn1";
    QTest::newRow("Codigo") << "BitBtn1" << "BitBtn1";
    QTest::newRow("Abrir Foto") << "Button1" << "Button1";
    QTest::newRow("Sair") << "Button6" << "Button6";
    // clang-format on
  }
  void activeButtonCarriesTheDefaultFrame() {
    QFETCH(QString, focus);
    QFETCH(QString, active);
    Form1->findChild<QWidget*>(focus)->setFocus();
    QCOMPARE(Form1->ActiveButton()->objectName(), active);
    QStringList defaults;
    for (auto* button : Form1->findChildren<QPushButton*>()) {
      if (button->isDefault()) defaults << button->objectName();
    }
    // Exactly one push button of the form is the default at a time, and it is the active one.
    QCOMPARE(defaults, QStringList{active});
  }

  void escapeDoesNothing() {
    for (QWidget* control :
         {static_cast<QWidget*>(Form1->Edit1), static_cast<QWidget*>(Form1->BitBtn1),
          static_cast<QWidget*>(Form1->Button1)}) {
      control->setFocus();
      const ModalSeen seen =
          AnswerModal([&] { QTest::keyClick(control, Qt::Key_Escape); }, CloseModal);
      // An empty class name means no window came up at all.
      QCOMPARE(seen.className, QString());
      QVERIFY(Form1->isVisible());
      QVERIFY(!Form1->isMinimized());
    }
  }

  // --- The coding command -------------------------------------------------------

  void codingCommandEndsAsItShould_data() {
    // clang-format off
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("message");  // empty: no window at all
    QTest::addColumn<bool>("changesPicture");
    QTest::addColumn<QString>("focusAfter");

    // The message for a text that is no integer, with that text in quotes.
    const QString invalid = QStringLiteral("'%1' is not a valid integer value.");
    // The common rows are made twice, for a click on Codigo and for Enter in the field; when the
    // password is refused, the focus stays where the key or the click put it.
    for (bool enter : {false, true}) {
      const char* how = enter ? ", Enter" : ", click";
      const QString sameFocus = enter ? "Edit1" : "BitBtn1";
      QTest::addRow("empty field%s", how) << "logo"
                                          << "" << enter << "Entre com a Senha" << false << "Edit1";
      QTest::addRow("trailing blank%s", how)
          << "logo"
          << "12 " << enter << invalid.arg("12 ") << false << sameFocus;
      // A picture only one row high is refused by the coding with "Erro !".
      QTest::addRow("one-row picture%s", how) << "one row"
                                              << "123" << enter << "Erro !" << false << sameFocus;
      QTest::addRow("success%s", how) << "logo"
                                      << "12345678" << enter << "" << true << "Edit1";
    }
    QTest::newRow("above the largest integer") << "logo" << "2147483648" << false << invalid.arg("2147483648") << false << "BitBtn1";
    QTest::newRow("blanks only") << "logo" << "   " << false << invalid.arg("   ") << false << "BitBtn1";
    QTest::newRow("letters pasted") << "logo" << "12ab" << false << invalid.arg("12ab") << false << "BitBtn1";
    // The password 0 brings no message and leaves the picture as it was, but still empties the
    // field.
    QTest::newRow("password zero changes nothing") << "logo" << "0" << false << "" << false << "Edit1";
    // The row expects "$FF" to be taken as a number and the picture to change.
    QTest::newRow("pasted hexadecimal") << "logo" << "$FF" << false << "" << true << "Edit1";
    // With an icon held instead of a bitmap, the coding fails with "Erro !".
    QTest::newRow("icon held") << "icon" << "123" << false << "Erro !" << false << "BitBtn1";
    // clang-format on
  }
  void codingCommandEndsAsItShould() {
    QFETCH(QString, picture);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    QFETCH(QString, message);
    QFETCH(bool, changesPicture);
    QFETCH(QString, focusAfter);

    // It is made in every row but only the icon row uses it; its files are removed when it goes
    // out of scope.
    QTemporaryDir dir;
    if (picture == "one row") {
      Form1->Image1->Picture().SetGraphic(SolidPicture(7, 1, 0x123456));
    } else if (picture == "icon") {
      QVERIFY(WriteFile(dir.filePath("a.ico"), QByteArray(30, 'i')));
      Form1->Image1->Picture().OpenPicture(ToSystemText(dir.filePath("a.ico")));
    }
    // These bytes are compared after the command to tell whether the picture changed.
    const std::vector<uint8_t> before = HeldBytes(*Form1->Image1);
    Form1->Edit1->setText(password);

    PaintCounter paints(Form1->Image1);
    QApplication::processEvents();
    // Paints already pending are handled first and the count is then reset, so only paints caused
    // by the command are counted.
    paints.count = 0;
    int paintsRightAfter = -1;
    const ModalSeen seen = AnswerModal([&] {
      if (byEnter) {
        Form1->Edit1->setFocus();
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
      } else {
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
      }
      // Read as soon as the click or key returns, to tell whether the view was repainted while the
      // command itself ran.
      paintsRightAfter = paints.count;
    });

    QCOMPARE(seen.text, message);
    if (!message.isEmpty()) {
      QCOMPARE(seen.title, QStringLiteral("Vendrola"));
      QCOMPARE(seen.buttons, 1);
      // Every message except the missing password comes in the error box; the missing password
      // comes in the simple dialog.
      const bool errorBox = message != "Entre com a Senha";
      QCOMPARE(seen.objectName,
               errorBox ? QStringLiteral("ErrorBox") : QStringLiteral("SimpleMessageDialog"));
      if (errorBox) {
        QCOMPARE(seen.icon, QMessageBox::Critical);
        // The box belongs to the window whose command failed.
        QCOMPARE(seen.owner, static_cast<QWidget*>(Form1));
      }
      // The busy cursor is gone by the time any box shows.
      QVERIFY(!seen.busyCursor);
    }
    QCOMPARE(HeldBytes(*Form1->Image1) != before, changesPicture);
    // The field is emptied on success and when no password was given; a refused password stays in
    // it.
    const bool finished = message.isEmpty() || message == "Entre com a Senha";
    QCOMPARE(Form1->Edit1->text(), finished ? QString() : password);
    QCOMPARE(FocusName(), focusAfter);
    if (message.isEmpty()) {
      QVERIFY2(paintsRightAfter > 0, "the view repaints before the command returns");
      // Some paint must happen while the wait cursor is set, so the cursor is seen during the
      // coding.
      QVERIFY2(paints.busy > 0, "the busy cursor shows while the picture is coded");
    }
    QVERIFY(!QApplication::overrideCursor());
  }

  // Coding twice with the same password undoes itself: after the first pass the bytes differ from
  // the logo, and after the second they are the logo again.
  void codingTwiceRestoresTheLogoByteForByte() {
    const QByteArray logo = ReadFile(QStringLiteral(":/logo.bmp"));
    // The picture the window starts with is the resource file byte for byte.
    QCOMPARE(ToByteArray(HeldBytes(*Form1->Image1)), logo);
    for (int i = 0; i < 2; ++i) {
      Form1->Edit1->setText(QStringLiteral("00031415926"));
      Form1->BitBtn1->click();
      QCOMPARE(ToByteArray(HeldBytes(*Form1->Image1)) == logo, i == 1);
    }
  }

  void codingOtherKindsLeavesAnEmptyBitmap() {
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.filePath("a.ico"), QByteArray(30, 'i')));
    Form1->Image1->Picture().OpenPicture(ToSystemText(dir.filePath("a.ico")));
    Form1->Edit1->setText(QStringLiteral("x"));
    // AnswerModal with no callback is used for a single box; its text is read and the box is
    // answered.
    const ModalSeen seen = AnswerModal([] { Form1->BitBtn1->click(); });
    QCOMPARE(seen.text, QStringLiteral("'x' is not a valid integer value."));
    const auto* held = dynamic_cast<const BitmapPicture*>(Form1->Image1->Picture().GetGraphic());
    // The failed command leaves an empty bitmap in the view, not the icon.
    QVERIFY(held && held->Empty());
  }

  // A refused password stays in the field, where the mask hides it, selected
  // whole: the digits typed next replace it. A password the picture refuses
  // ("Erro !") is no typing error, and stays as it was.
  void refusedPasswordIsSelectedWhole_data() {
    // clang-format off
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("afterTyping");
    QTest::newRow("blank inside, Enter") << "logo" << "12 34" << true << "56";
    QTest::newRow("blank inside, click") << "logo" << "12 34" << false << "56";
    QTest::newRow("too large") << "logo" << "2147483648" << true << "56";
    QTest::newRow("letters") << "logo" << "12ab" << true << "56";
    QTest::newRow("picture of one row") << "one row" << "1234" << true << "123456";
    // clang-format on
  }
  void refusedPasswordIsSelectedWhole() {
    QFETCH(QString, picture);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    QFETCH(QString, afterTyping);
    if (picture == "one row") Form1->Image1->Picture().SetGraphic(SolidPicture(7, 1, 0x123456));
    Form1->Edit1->setText(password);
    // Where the focus is when the command starts, as the key or the click
    // puts it.
    (byEnter ? static_cast<QWidget*>(Form1->Edit1) : Form1->BitBtn1)->setFocus();
    // What the window had still to do before the user acts is done.
    QApplication::processEvents();
    // The window becomes active as the system makes it: when the click that
    // starts the command brings it forward, and again once the box is gone.
    // The selection outlasts both, wherever the focus is.
    const auto activate = [] {
      // The activation event is sent directly, because a test platform may not send it itself; the
      // selection must survive it.
      QEvent activation(QEvent::WindowActivate);
      QApplication::sendEvent(Form1, &activation);
    };
    activate();
    const ModalSeen seen = AnswerModal([&] {
      if (byEnter) {
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
      } else {
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
      }
    });
    QVERIFY(!seen.text.isEmpty());
    activate();
    QApplication::processEvents();
    QCOMPARE(Form1->Edit1->text(), password);
    const bool refused = picture == "logo";
    // A refused password is selected from 0 over its whole length; after "Erro !" nothing is
    // selected (start −1), so the typed "56" is appended and "1234" becomes "123456".
    QCOMPARE(Form1->Edit1->selectionStart(), refused ? 0 : -1);
    QCOMPARE(Form1->Edit1->selectionLength(), refused ? password.size() : 0);
    Form1->Edit1->setFocus();
    QTest::keyClicks(Form1->Edit1, QStringLiteral("56"));
    QCOMPARE(Form1->Edit1->text(), afterTyping);
  }

  // --- Undo ---------------------------------------------------------------------------

  // Ctrl+Z codes the picture once more with the password of the last coding,
  // wherever the focus is, and so gives back the picture as it was before
  // that coding; a second Ctrl+Z does nothing. No window, text or button
  // shows for it.
  void undoGivesBackThePictureBeforeTheLastCoding_data() {
    // clang-format off
    QTest::addColumn<QString>("focus");
    QTest::newRow("in Edit1") << "Edit1";
    QTest::newRow("on Codigo") << "BitBtn1";
    QTest::newRow("on Abrir Foto") << "Button1";
    // clang-format on
  }
  void undoGivesBackThePictureBeforeTheLastCoding() {
    QFETCH(QString, focus);
    QCOMPARE(Form1->Action1->text(), QStringLiteral("Desfazer"));
    // The undo action starts disabled; it is enabled only after a coding.
    QVERIFY(!Form1->Action1->isEnabled());
    Form1->Edit1->setText(QStringLiteral("31415"));
    Form1->BitBtn1->click();
    // This is the picture after the first coding, which the undo must give back rather than the
    // logo.
    const std::vector<uint8_t> between = HeldBytes(*Form1->Image1);
    Form1->Edit1->setText(QStringLiteral("27182"));
    Form1->BitBtn1->click();
    QVERIFY(HeldBytes(*Form1->Image1) != between);
    QVERIFY(Form1->Action1->isEnabled());

    auto* control = Form1->findChild<QWidget*>(focus);
    control->setFocus();
    PaintCounter paints(Form1->Image1);
    // The second pass finds the action disabled and leaves the picture as the first pass made it.
    for (int i = 0; i < 2; ++i) {
      const ModalSeen seen = AnswerModal(
          [&] { QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier); }, CloseModal);
      QCOMPARE(seen.className, QString());
      QCOMPARE(HeldBytes(*Form1->Image1), between);
      QVERIFY(!Form1->Action1->isEnabled());
    }
    // The view repaints for the undo even though no window shows.
    QVERIFY(paints.count > 0);
    QCOMPARE(FocusName(), focus);
    // The field was emptied by the last successful coding, and the undo does not fill it.
    QCOMPARE(Form1->Edit1->text(), QString());
    QCOMPARE(Form1->BitBtn1->text(), QStringLiteral("Codigo"));
  }

  // Saving keeps the undo: a photo saved right after a mistyped coding is
  // undone and saved again. Opening another photo ends it; an open that
  // fails keeps the picture, and the undo with it.
  void undoOutlivesSavingButNotOpening() {
    QTemporaryDir dir;
    // A save makes its folder the current one; the tests after this one need
    // theirs back, and the folder goes before the test's.
    const QString current = QDir::currentPath();
    const auto back = qScopeGuard([&current] { QDir::setCurrent(current); });
    const std::vector<uint8_t> logo = HeldBytes(*Form1->Image1);
    const auto codeWith = [](const QString& password) {
      Form1->Edit1->setText(password);
      Form1->BitBtn1->click();
    };
    const auto save = [&dir] {
      const ModalSeen seen =
          AnswerModal([] { Form1->Button2->click(); }, Typing(dir.filePath("foto")));
      QVERIFY(!seen.timedOut);
    };
    // The key is the window's once it is active again after a dialog, as a
    // window manager makes it; the test platforms leave that to the program.
    const auto undo = [] {
      Form1->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(Form1));
      // Ctrl+Z is sent to Codigo; the undo does not depend on where the focus is.
      QTest::keyClick(Form1->BitBtn1, Qt::Key_Z, Qt::ControlModifier);
    };

    codeWith(QStringLiteral("123"));
    save();
    // Saved right after the coding, the file differs from the logo.
    QVERIFY(ReadFile(dir.filePath("foto.bmp")) != ToByteArray(logo));
    undo();
    save();
    // Saved after the undo, the file is the logo again: the undo outlived the first save.
    QCOMPARE(ReadFile(dir.filePath("foto.bmp")), ToByteArray(logo));

    codeWith(QStringLiteral("456"));
    const ModalSeen failed = AnswerModal(
        [&] { Form1->OpenStartPhoto(ToSystemText(dir.filePath(QStringLiteral("nada.bmp")))); });
    // Opening a missing file fails with a "Cannot open file" text; the picture and its undo stay,
    // so the undo gives back the logo.
    QVERIFY(failed.text.startsWith(QStringLiteral("Cannot open file")));
    undo();
    QCOMPARE(HeldBytes(*Form1->Image1), logo);

    codeWith(QStringLiteral("789"));
    const auto photo = SolidPicture(30, 20, 0x804020);
    QVERIFY(WriteFile(dir.filePath("outra.bmp"), ToByteArray(photo->SaveToBytes())));
    Form1->OpenStartPhoto(ToSystemText(dir.filePath(QStringLiteral("outra.bmp"))));
    // A successful open disables the undo, so the Ctrl+Z after it leaves the new photo in place.
    QVERIFY(!Form1->Action1->isEnabled());
    undo();
    QCOMPARE(HeldBytes(*Form1->Image1), photo->SaveToBytes());
  }

  // --- Messages ---------------------------------------------------------------------

  void errorBoxAddsAFullStopAfterHigherCharacters_data() {
    // clang-format off
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The rows add a full stop after '/', digits and letters, accented ones included, and none
    // after '!', '.', ')' or '-'; in ASCII '/' is the first of these past '.'. An empty message
    // stays empty.
    QTest::newRow("ends in a blank and !") << "Erro !" << "Erro !";
    QTest::newRow("ends in a letter") << "'1 ' is not a valid integer value" << "'1 ' is not a valid integer value.";
    QTest::newRow("ends in a full stop") << "Done." << "Done.";
    QTest::newRow("ends in a bracket") << "Unknown picture file extension (.)" << "Unknown picture file extension (.)";
    QTest::newRow("ends in a minus") << "a-" << "a-";
    QTest::newRow("ends in a slash") << "a/" << "a/.";
    QTest::newRow("ends in a digit") << "Code 5" << "Code 5.";
    QTest::newRow("ends in an accented letter") << "senha inválida" << "senha inválida.";
    QTest::newRow("empty") << "" << "";
    // clang-format on
  }
  void errorBoxAddsAFullStopAfterHigherCharacters() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The message makes a round trip through the system text, as the program passes messages.
    QCOMPARE(FromSystemText(ErrorBoxText(ToSystemText(message))), shown);
  }

  void simpleMessageIsPressedByEnterAndEscape_data() {
    // clang-format off
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    // clang-format on
  }
  void simpleMessageIsPressedByEnterAndEscape() {
    QFETCH(int, key);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Two hundred words, far wider than half of any screen, so the dialog must break the line.
    const QString text = QString(QStringLiteral("palavra ")).repeated(200);
    bool okPressed = false;
    QRect geometry;
    int labelWidth = 0;
    bool pixmapShown = false;
    const ModalSeen seen =
        AnswerModal([&] { ShowMessage(text); },
                    [&](QWidget* modal) {
                      auto* ok = modal->findChild<QPushButton*>(QStringLiteral("OK"));
                      // Connected before the key is sent, so okPressed shows that the key, Escape
                      // included, pressed the OK button.
                      connect(ok, &QPushButton::clicked, [&] { okPressed = true; });
                      geometry = modal->frameGeometry();
                      labelWidth = modal->findChild<QLabel*>(QStringLiteral("Message"))->width();
                      for (auto* label : modal->findChildren<QLabel*>()) {
                        if (!label->pixmap().isNull()) pixmapShown = true;
                      }
                      QTest::keyClick(modal, Qt::Key(key));
                    });
    QCOMPARE(seen.title, QStringLiteral("Vendrola"));
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.text, text);
    QVERIFY(okPressed);
    QVERIFY(!seen.timedOut);
    // The simple dialog shows no icon.
    QVERIFY(!pixmapShown);
    QVERIFY(labelWidth <= screen.width() / 2);
    // The dialog is centred on the primary screen to within 2 pixels of combined x and y offset; a
    // failure prints the geometry seen.
    QVERIFY2((geometry.center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(geometry.x())
                            .arg(geometry.y())
                            .arg(geometry.width())
                            .arg(geometry.height())));
  }

  // Every message the simple dialog shows keeps to one line unless that line
  // would be wider than half the screen; a longer one breaks, and no line
  // passes that width. The rows that fit only just, and pass only just, are
  // built for the font and screen at hand.
  void simpleMessageBreaksOnlyPastHalfTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("oneLine");
    const int limit = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const QFontMetrics metrics(QLabel().font());
    QString fits = QStringLiteral("palavra");
    // The text grows by " palavra" while it still fits, so "fits" is the longest such text within
    // the limit and one more word passes it.
    while (metrics.horizontalAdvance(fits + QStringLiteral(" palavra")) <= limit)
      fits += QStringLiteral(" palavra");
    // clang-format off
    QTest::newRow("no password")    << "Entre com a Senha"             << true;
    QTest::newRow("converted")      << "Aquivo foi Gerado com exiito!" << true;
    QTest::newRow("just fits")      << fits                            << true;
    QTest::newRow("just too wide")  << fits + " palavra"               << false;
    QTest::newRow("long")           << QString(QStringLiteral("palavra ")).repeated(200).trimmed() << false;
    // clang-format on
  }
  void simpleMessageBreaksOnlyPastHalfTheScreen() {
    QFETCH(QString, text);
    QFETCH(bool, oneLine);
    const int limit = QGuiApplication::primaryScreen()->geometry().width() / 2;
    QString shown;
    int width = 0, lines = 0, widest = 0;
    AnswerModal([&] { ShowMessage(text); },
                [&](QWidget* modal) {
                  auto* label = modal->findChild<QLabel*>(QStringLiteral("Message"));
                  shown = label->text();
                  width = label->width();
                  const QFontMetrics metrics(label->font());
                  // The number of lines is worked out from the label's height: the first line
                  // takes metrics.height() and each further one adds lineSpacing; a height of 13 +
                  // 2 × 15 with a spacing of 15 gives (43 − 13) / 15 + 1 = 3.
                  lines = (label->height() - metrics.height()) / metrics.lineSpacing() + 1;
                  widest = metrics.horizontalAdvance(text);
                  PressOk(modal);
                });
    QCOMPARE(shown, text);
    QVERIFY2(width <= limit, qPrintable(QString::number(width)));
    if (oneLine) {
      QCOMPARE(lines, 1);
      // A single line must be at least as wide as the whole text.
      QVERIFY(width >= widest);
    } else {
      QVERIFY(lines > 1);
      // Broken near the limit, not at a narrower width of the label's own.
      QVERIFY2(width > limit * 3 / 4, qPrintable(QString::number(width)));
    }
  }

  // The short boxes are wide enough for the title bars of the usual desktops
  // to show the caption "Vendrola" whole, beside the window's icon and its
  // buttons: 160 pixels at least at 96 dots per inch, and the room the
  // program works out for the fonts at hand. Windows sizes its own error
  // box.
  void shortBoxesShowTheirCaptionWhole_data() {
    // clang-format off
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("no password") << "logo" << "" << "Entre com a Senha";
    QTest::newRow("picture of one row") << "one row" << "123" << "Erro !";
    // clang-format on
  }
  void shortBoxesShowTheirCaptionWhole() {
    QFETCH(QString, picture);
    QFETCH(QString, password);
    QFETCH(QString, message);
    if (picture == "one row") Form1->Image1->Picture().SetGraphic(SolidPicture(7, 1, 0x123456));
    Form1->Edit1->setText(password);
    int width = 0;
    const ModalSeen seen = AnswerModal([] { Form1->BitBtn1->click(); },
                                       [&](QWidget* modal) {
                                         width = modal->width();
                                         PressOk(modal);
                                       });
    QCOMPARE(seen.text, message);
    QCOMPARE(seen.title, QStringLiteral("Vendrola"));
    // The native Windows box sizes itself, so its width is not checked.
    if (seen.className == QLatin1String("MessageBoxW")) return;
    const QString widths =
        QStringLiteral("%1 wide, %2 for the caption").arg(width).arg(CaptionWidth(seen.title));
    QVERIFY2(width >= 160, qPrintable(widths));
    // Beyond the 160-pixel floor, the box must be at least as wide as the room CaptionWidth works
    // out for the title.
    QVERIFY2(width >= CaptionWidth(seen.title), qPrintable(widths));
  }

  // --- The picture view ---------------------------------------------------------------

  void logoIsAnOrdinaryBitmapOfItsOwnSize() {
    const QByteArray file = ReadFile(QStringLiteral(":/logo.bmp"));
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    BitmapPicture logo;
    logo.LoadFromBytes(bytes);
    QCOMPARE(logo.Width(), 545);
    QCOMPARE(logo.Height(), 354);
    QCOMPARE(int(logo.Header().bitCount), 24);
    QCOMPARE(logo.Header().xPelsPerMeter, 11811);
    QCOMPARE(logo.Header().yPelsPerMeter, 11811);
    // 545 pixels × 3 bytes is 1635, rounded up to a multiple of 4 for the stride of 1636; the last
    // byte of each row is padding and must be zero.
    QCOMPARE(logo.Stride(), size_t{1636});
    for (int row = 0; row < logo.Height(); ++row) QCOMPARE(int(logo.ConstRow(row)[1635]), 0);
    const PixelColours colours(logo.Header(), logo.ColourTable());
    for (QPoint corner : {QPoint(0, 0), QPoint(544, 0), QPoint(0, 353), QPoint(544, 353)}) {
      QCOMPARE(colours.At(logo.ConstRow(corner.y()), corner.x()), 0xFFFFFFFFu);
    }
  }

  void logoIsDrawnScaledBelowTheTop() {
    // 545×354 scaled to the 257-pixel width is 354 × 257 / 545 ≈ 166.9, so 166 high, and centred
    // in 193 it starts at (193 − 166) / 2 = 13.
    QCOMPARE(Form1->Image1->DrawnRect(), QRect(0, 13, 257, 166));
    const QImage shown = Form1->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto& logo = dynamic_cast<const BitmapPicture&>(*Form1->Image1->Picture().GetGraphic());
    // The drawn part must equal ScalePicture's result pixel for pixel.
    QCOMPARE(shown.copy(0, 13, 257, 166), ScalePicture(logo, QSize(257, 166)));
  }

  void viewPlacesPicturesExactly_data() {
    // clang-format off
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("drawn");
    // The view is 257×193. A picture that fits shows at its own size, centred: 100×51 sits at
    // ((257 − 100) / 2, (193 − 51) / 2) = (78, 71). A larger one is scaled by its tighter side,
    // the other side cut to whole pixels: 258×100 gives 100 × 257 / 258 ≈ 99.6, so 99 high at (193
    // − 99) / 2 = 47.
    QTest::newRow("logo size") << QSize(545, 354) << QRect(0, 13, 257, 166);
    QTest::newRow("fits: own size, centred") << QSize(100, 51) << QRect(78, 71, 100, 51);
    QTest::newRow("exact fit") << QSize(257, 193) << QRect(0, 0, 257, 193);
    QTest::newRow("one pixel too wide") << QSize(258, 100) << QRect(0, 47, 257, 99);
    QTest::newRow("wide strip") << QSize(1000, 100) << QRect(0, 84, 257, 25);
    QTest::newRow("tall strip") << QSize(100, 1000) << QRect(119, 0, 19, 193);
    QTest::newRow("square") << QSize(400, 400) << QRect(32, 0, 193, 193);
    QTest::newRow("wide but height limits") << QSize(300, 290) << QRect(29, 0, 199, 193);
    QTest::newRow("only too tall") << QSize(200, 250) << QRect(51, 0, 154, 193);
    // clang-format on
  }
  void viewPlacesPicturesExactly() {
    QFETCH(QSize, picture);
    QFETCH(QRect, drawn);
    // The picture is pure blue, so every blue pixel of the grab belongs to it.
    Form1->Image1->Picture().SetGraphic(SolidPicture(picture.width(), picture.height(), 0x0000FF));
    QCOMPARE(Form1->Image1->DrawnRect(), drawn);
    const QImage shown = Form1->Image1->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QRect blue;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        // Each blue pixel is united into one bounding rectangle.
        if (shown.pixel(x, y) == 0xFF0000FFu) blue |= QRect(x, y, 1, 1);
      }
    }
    // On a screen of higher density the same place, in device pixels.
    const int ratio = qRound(shown.devicePixelRatio());
    // The bounding rectangle must be the drawn rectangle scaled to device pixels.
    QCOMPARE(blue, QRect(drawn.topLeft() * ratio, drawn.size() * ratio));
  }

  // Every shown pixel is one whole source pixel: a two-colour picture shows
  // its two colours and nothing between them, also on a high-density screen.
  void drawsWholeSourcePixels() {
    // The pattern mixes red and blue finely, so a scaling that blended neighbours would show
    // colours in between.
    Form1->Image1->Picture().SetGraphic(MakePicture(
        545, 354, [](int x, int y) { return ((x * 7 + y * 3) % 5) < 2 ? 0xFF0000u : 0x0000FFu; }));
    const QImage shown = Form1->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shown.devicePixelRatio();
    const QRect drawn = Form1->Image1->DrawnRect();
    // The drawn rectangle in device pixels: the edges are scaled and rounded, and the far edge is
    // the pixel before the scaled end; at ratio 1.5, right 256 gives qRound(257 × 1.5) − 1 = 385.
    const QRect device(
        QPoint(qRound(drawn.left() * ratio), qRound(drawn.top() * ratio)),
        QPoint(qRound((drawn.right() + 1) * ratio) - 1, qRound((drawn.bottom() + 1) * ratio) - 1));
    int red = 0;
    for (int y = device.top(); y <= device.bottom(); ++y) {
      for (int x = device.left(); x <= device.right(); ++x) {
        const QRgb c = shown.pixel(x, y);
        QVERIFY2(c == 0xFFFF0000u || c == 0xFF0000FFu,
                 qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        red += c == 0xFFFF0000u;
      }
    }
    // Some red must show, so blue alone cannot pass the check.
    QVERIFY(red > 0);
  }

  // Palettes, bit fields, run-length files and both row orders, shown at
  // their own size, against Qt's own reading of the same files.
  void drawsEveryKindOfBitmap_data() {
    // clang-format off
    QTest::addColumn<QString>("file");
    for (const char* name :
         {"pal1.bmp", "pal1bg.bmp", "pal4.bmp", "pal4rle.bmp", "pal8.bmp", "pal8rle.bmp",
          "pal8topdown.bmp", "pal8os2.bmp", "pal8v5.bmp", "rgb16.bmp", "rgb16-565.bmp", "rgb24.bmp",
          "rgb32.bmp", "rgb32bf.bmp"}) {
      // VENDROLA_TESTDATA comes from the build, and the files are taken from the bmpsuite "g" set.
      QTest::newRow(name) << QStringLiteral(VENDROLA_TESTDATA "/bmpsuite/g/") + QLatin1String(name);
    }
    // clang-format on
  }
  void drawsEveryKindOfBitmap() {
    QFETCH(QString, file);
    const QImage expected = QImage(file).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!expected.isNull());
    Form1->Image1->Picture().OpenPicture(ToSystemText(file));
    const QRect drawn = Form1->Image1->DrawnRect();
    // Each file fits the view, so it shows at its own size and can be compared pixel for pixel.
    QCOMPARE(drawn.size(), expected.size());
    const QImage shown =
        Form1->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(drawn);
    int worst = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb a = shown.pixel(x, y);
        const QRgb b = expected.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    }
    // Qt widens five-bit channels without rounding (31 becomes 248, not
    // 255); anything beyond that is a wrong pixel.
    QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
  }

  // --- Colour key ---------------------------------------------------------------------

  void keepRegionLeavesOutExactlyTheKeyColour() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(1, 1, 0xFF00FF00u);
    image.setPixel(2, 1, 0xFF01FF00u);  // nearly lime is kept
    const QRegion keep = KeepRegion(image, 0xFF00FF00u);
    QVERIFY(!keep.contains(QPoint(1, 1)));
    QVERIFY(keep.contains(QPoint(2, 1)));
    QVERIFY(keep.contains(QPoint(0, 0)));
    // What is cut out is exactly the one lime pixel.
    QCOMPARE(QRegion(image.rect()) - keep, QRegion(1, 1, 1, 1));
  }

  void limePixelsOfTheWindowAreCutOut() {
    if (NativeColourKeyOf(Form1))
      QSKIP("Windows keys out lime itself (nativeColourKeyMakesLimeSeeThrough); no shape is set");
    // Finds the first exactly lime pixel of the Codigo button's grab, in Form1's coordinates, or
    // (−1, −1) if there is none.
    const QPoint glyphLime = [] {
      const QImage button = Form1->BitBtn1->grab().toImage().convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < button.height(); ++y) {
        for (int x = 0; x < button.width(); ++x) {
          if (button.pixel(x, y) == 0xFF00FF00u) return Form1->BitBtn1->mapTo(Form1, QPoint(x, y));
        }
      }
      return QPoint(-1, -1);
    }();
    QVERIFY2(glyphLime.x() >= 0, "the check mark has lime highlights");
    // QTRY_VERIFY retries while events are processed, because the shape may be set only after
    // painting.
    QTRY_VERIFY(!Form1->mask().isEmpty());
    QVERIFY(!Form1->mask().contains(glyphLime));

    Form1->Image1->Picture().SetGraphic(SolidPicture(40, 20, kLime));
    const QPoint pictureCentre = Form1->Image1->mapTo(Form1, Form1->Image1->DrawnRect().center());
    QTRY_VERIFY(!Form1->mask().contains(pictureCentre));
    QVERIFY(Form1->mask().contains(Form1->Image1->mapTo(Form1, QPoint(2, 2))));
    // A lime picture is cut out at its centre, while the view's corner (2, 2), outside the 40×20
    // picture, and the group box stay in the shape.
    QVERIFY(Form1->mask().contains(Form1->GroupBox1->geometry().center()));

    // The shape follows the window's content.
    Form1->Image1->Picture().SetGraphic(SolidPicture(40, 20, 0x00FE00));
    // 0x00FE00 is one step of green away from lime, so the centre is kept again.
    QTRY_VERIFY(Form1->mask().contains(pictureCentre));
  }

  // What Windows promises for a layered window with a colour key: its
  // pixels in exactly that colour are not drawn and let clicks through.
  // Whether the screen then shows what lies behind is the system's part.
  void nativeColourKeyMakesLimeSeeThrough() {
    const std::optional<NativeColourKey> native = NativeColourKeyOf(Form1);
    if (!native) QSKIP("Only Windows keys out a colour itself (limePixelsOfTheWindowAreCutOut)");
    QVERIFY(native->layered);
    QVERIFY(native->attributes);
    QVERIFY(native->colourKey);
    QVERIFY(!native->alpha);
    QCOMPARE(native->key, kLime);
    // With Windows keying out the colour itself, no shape is set on the window.
    QVERIFY(Form1->mask().isEmpty());
  }

  // --- Window commands ------------------------------------------------------------------

  void minimiseButtonMinimises() {
    Form1->Button5->click();
    // Minimising goes through the window system, so the state is waited for.
    QTRY_VERIFY(Form1->isMinimized());
  }

  void exitAndCloseBoxEndTheEventLoop_data() {
    // clang-format off
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Sair") << false;
    QTest::newRow("close box") << true;
    // clang-format on
  }
  void exitAndCloseBoxEndTheEventLoop() {
    QFETCH(bool, closeBox);
    // A zero-time single shot fires only once exec below is running, so the click or the close
    // ends that loop.
    QTimer::singleShot(0, Form1, [closeBox] {
      if (closeBox) {
        Form1->close();
      } else {
        Form1->Button6->click();
      }
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // If the loop has not ended after 5 seconds, it is ended with 1, so the comparison fails
    // instead of hanging.
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
  }

  void otherProgramsOpensTheWebPageQuietly() {
    UrlCatcher catcher;
    // On Windows the page goes to the system shell, owned by the main
    // window; elsewhere to Qt's handler of web addresses. Whichever the
    // system takes catches it here.
    const auto shell = WindowsCalls().openWebPage;
    // Stays Form1 unless the Windows path replaces it with the window that sent the request.
    QWidget* owner = Form1;
    WindowsCalls().openWebPage = [&](void* window, const std::wstring& address) {
      // The handle passed in is turned back into its widget, to check that the main window owns
      // the request.
      owner = QWidget::find(reinterpret_cast<WId>(window));
      catcher.OpenUrl(QUrl(QString::fromStdWString(address)));
    };
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "OpenUrl");
    const ModalSeen seen =
        AnswerModal([] { QTest::mouseClick(Form1->Button7, Qt::LeftButton); }, CloseModal);
    // Both hooks are put back before the checks, so a failing comparison cannot leave them in
    // place.
    WindowsCalls().openWebPage = shell;
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(owner, static_cast<QWidget*>(Form1));
    // Exactly one request came, for kOtherProgramsPage.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QString::fromLatin1(kOtherProgramsPage))});
    // No window came up: the page opens quietly.
    QCOMPARE(seen.className, QString());
  }

  void converterAndHelpAreShownModally_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("Converter") << "Button4" << "Form2";
    QTest::newRow("Ajuda") << "Button3" << "Form3";
    // clang-format on
  }
  void converterAndHelpAreShownModally() {
    QFETCH(QString, button);
    QFETCH(QString, window);
    bool modal = false;
    const ModalSeen seen = AnswerModal([&] { Form1->findChild<QPushButton*>(button)->click(); },
                                       [&](QWidget* shown) {
                                         modal = shown->windowModality() == Qt::ApplicationModal;
                                         shown->close();
                                       });
    QCOMPARE(seen.objectName, window);
    QVERIFY(modal);
    QVERIFY(!seen.timedOut);
    // Hidden, not destroyed: it can be shown again.
    const ModalSeen again =
        AnswerModal([&] { Form1->findChild<QPushButton*>(button)->click(); }, CloseModal);
    // The second click shows the same window again, so closing it only hid it.
    QCOMPARE(again.objectName, window);
  }

  // --- A photo named at start -----------------------------------------------------------

  // The photo the program is started with (a file manager's "Abrir com")
  // opens as "Abrir Foto" opens the one chosen; an error shows in the error
  // box, and the window stays, with the picture it had.
  void startPhotoOpensAsAbrirFotoWould_data() {
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // null: no such file
    QTest::addColumn<QString>("message");
    // A 30×20 photo saved as bitmap bytes, used both for the good file and for the one with the
    // wrong extension.
    const QByteArray photo = ToByteArray(SolidPicture(30, 20, 0x804020)->SaveToBytes());
    QTest::newRow("photo") << "minha foto ç.bmp" << photo << "";
    // This message is replaced in the test body, once the path of the missing file is known.
    QTest::newRow("missing") << "nada.bmp" << QByteArray() << "(the system's text for a missing file)";
    QTest::newRow("not a BMP") << "texto.bmp" << QByteArray("um texto, não uma foto") << "Bitmap image is not valid.";
    QTest::newRow("unknown extension") << "foto.gif" << photo << "Unknown picture file extension (.gif)";
    // clang-format on
  }
  void startPhotoOpensAsAbrirFotoWould() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    // No file is written for the row with a null content.
    if (!content.isNull()) QVERIFY(WriteFile(file, content));
    const std::vector<uint8_t> logo = HeldBytes(*Form1->Image1);

    if (content.isNull()) {
      // The text holds the temporary path with native separators and the system's own reason, so
      // it is built here through the same ErrorBoxText as the box uses.
      message = QString::fromStdString(ErrorBoxText(FormatMessage(
          msg::kCannotOpenFile,
          {ToSystemText(QDir::toNativeSeparators(file)), vendrola::test::MissingFileText(false)})));
    }
    const ModalSeen seen = AnswerModal([&] { Form1->OpenStartPhoto(ToSystemText(file)); });
    QCOMPARE(seen.text, message);
    QVERIFY(Form1->isVisible());
    QCOMPARE(ToByteArray(HeldBytes(*Form1->Image1)),
             message.isEmpty() ? content : ToByteArray(logo));
    QVERIFY(!QApplication::overrideCursor());
  }

  // --- Dropped files -------------------------------------------------------------------

  void droppedFileOpensAsAbrirFotoWould() {
    QTemporaryDir dir;
    const auto photo = SolidPicture(30, 20, 0x804020);
    const QString good = dir.filePath("foto.bmp");
    QVERIFY(WriteFile(good, ToByteArray(photo->SaveToBytes())));
    const QString missing = dir.filePath("nada.bmp");

    const auto drop = [](const QStringList& files) {
      QMimeData data;
      QList<QUrl> urls;
      for (const QString& f : files) urls << QUrl::fromLocalFile(f);
      data.setUrls(urls);
      QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(Form1, &enter);
      // The drag-enter must be accepted, or the drop would not be offered.
      QVERIFY(enter.isAccepted());
      QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(Form1, &dropped);
      // Processing events lets any work the drop queued run before its results are checked.
      QApplication::processEvents();
    };

    // Only the first file of a drop is opened: the good one first, then the missing one, shows no
    // box.
    ModalSeen seen = AnswerModal([&] { drop({good, missing}); });
    QCOMPARE(seen.className, QString());
    QCOMPARE(HeldBytes(*Form1->Image1), photo->SaveToBytes());

    seen = AnswerModal([&] { drop({missing, good}); });
    // With the missing file first, its error shows and the good file after it is not opened.
    QCOMPARE(seen.text, QString::fromStdString(ErrorBoxText(FormatMessage(
                            msg::kCannotOpenFile, {ToSystemText(QDir::toNativeSeparators(missing)),
                                                   vendrola::test::MissingFileText(false)}))));
    QVERIFY(!seen.busyCursor);
    QCOMPARE(HeldBytes(*Form1->Image1), photo->SaveToBytes());
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
