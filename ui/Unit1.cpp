#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <climits>
#include <span>
#include <utility>

#include "core/Coder.h"
#include "core/Error.h"
#include "core/Password.h"
#include "ui/Bevel.h"
#include "ui/BusyCursor.h"
#include "ui/ErrorBox.h"
#include "ui/MessageDialog.h"
#include "ui/PictureDialogs.h"
#include "ui/PictureView.h"
#include "ui/Platform.h"
#include "ui/StatusBar.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace vendrola {

TForm1* Form1 = nullptr;

namespace {

constexpr QRgb kTransparentColour = 0xFF00FF00u;  // pure lime
const QString kBitmapFilter = QStringLiteral("Bitmaps (*.bmp)");

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  return button;
}

std::unique_ptr<BitmapPicture> LoadStartUpLogo() {
  auto logo = std::make_unique<BitmapPicture>();
  QFile file(QStringLiteral(":/logo.bmp"));
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    logo->LoadFromBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  static_cast<size_t>(bytes.size())));
  }
  return logo;
}

// A text in the password field that the coding command refuses; an empty
// field is not one (it gets a message of its own).
bool RejectedPassword(const QString& text) {
  if (text.isEmpty()) return false;
  try {
    StrToInt(ToSystemText(text));
    return false;
  } catch (const Error&) {
    return true;
  }
}

}  // namespace

char16_t TypedCharacter(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const int key = event.key();
  if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
    // Control with a letter types the control character of that letter
    // (Ctrl+V is 22); a few other keys have one too.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char16_t>(key - Qt::Key_A + 1);
    switch (key) {
      case Qt::Key_BracketLeft:
        return 27;
      case Qt::Key_Backslash:
        return 28;
      case Qt::Key_BracketRight:
        return 29;
      case Qt::Key_Backspace:
        return 127;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return 10;
      default:
        return 0;
    }
  }
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 0;  // moves the focus, types nothing
    default:
      break;
  }
  const QString text = event.text();
  if (!text.isEmpty() && text.at(0).isPrint()) return text.at(0).unicode();
  return 0;
}

TForm1::TForm1()
    : Form(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
               Qt::MSWindowsFixedSizeDialogHint,
           QSize(506, 266)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Vendrola - 3.0"));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  CreateControls();
  SetTabOrder();
  AddShortcuts();

  Image1->Picture().SetGraphic(LoadStartUpLogo());

  // Enter clicks the active button before the focused control sees it, and
  // Edit1's typed characters pass the password filter first.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, &TForm1::MarkActiveButton);
  BitBtn1->setFocus();
  MarkActiveButton();

  ApplyColourKey(this, kTransparentColour);
}

TForm1::~TForm1() {
  ForgetUndo();
  // The controls go before this object does; their focus changes must not
  // reach it any more.
  disconnect(qApp, nullptr, this, nullptr);
}

void TForm1::CreateControls() {
  // Image1: the picture view, the photo being worked on ("Foto").
  Image1 = new PictureView(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(16, 8, 257, 193);

  // BitBtn1: "Codigo", codes the picture with the password.
  BitBtn1 = MakeButton(this, "BitBtn1", QStringLiteral("Codigo"), QRect(16, 208, 257, 25));
  BitBtn1->setIcon(QIcon(QStringLiteral(":/yes-glyph.xpm")));
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);

  // Bevel1: the sunken line under the picture.
  Bevel1 = new Bevel(Bevel::Style::Lowered, this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setGeometry(16, 240, 255, 3);

  // GroupBox1: " Funções: ", the commands.
  GroupBox1 = new QGroupBox(QStringLiteral(" Funções: "), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(282, 8, 209, 233);
  // Read out without the caption's framing blanks and colon.
  GroupBox1->setAccessibleName(QStringLiteral("Funções"));

  // Button1: "Abrir Foto", opens a BMP photo.
  Button1 = MakeButton(GroupBox1, "Button1", QStringLiteral("Abrir Foto"), QRect(8, 24, 193, 25));
  // Button2: "Salvar Foto", saves the picture as a BMP file.
  Button2 = MakeButton(GroupBox1, "Button2", QStringLiteral("Salvar Foto"), QRect(8, 56, 193, 25));
  // Button4: "Converter  bmp/jpg", shows the converter window.
  Button4 =
      MakeButton(GroupBox1, "Button4", QStringLiteral("Converter  bmp/jpg"), QRect(8, 88, 193, 25));
  // Label2: "Senha da Imagem", the password field's caption.
  Label2 = new QLabel(QStringLiteral("Senha da Imagem"), GroupBox1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(8, 120, 86, 13);
  // Edit1: the password field.
  Edit1 = new QLineEdit(GroupBox1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 136, 193, 21);
  // The label names the field for screen readers, which would otherwise
  // take the group box's caption.
  Label2->setBuddy(Edit1);
  // A password on screen is a secret in the clear: the field masks it.
  Edit1->setEchoMode(QLineEdit::Password);
  Edit1->setMaxLength(INT_MAX);
  // A file dropped on the field opens like one dropped on the window.
  Edit1->setAcceptDrops(false);
  // Button7: "Outros Programas", opens the maker's web page.
  Button7 =
      MakeButton(GroupBox1, "Button7", QStringLiteral("Outros Programas"), QRect(8, 168, 121, 25));
  // Button5: "Minimizar", minimises the program.
  Button5 = MakeButton(GroupBox1, "Button5", QStringLiteral("Minimizar"), QRect(136, 168, 65, 25));
  // Button6: "Sair", ends the program.
  Button6 = MakeButton(GroupBox1, "Button6", QStringLiteral("Sair"), QRect(8, 200, 121, 25));
  // Button3: "Ajuda", shows the help window.
  Button3 = MakeButton(GroupBox1, "Button3", QStringLiteral("Ajuda"), QRect(136, 200, 65, 25));

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

  CondenseFontToFit({Label2});
  FitLabelWidth(Label2);

  // StatusBar1: the status bar, three empty panels.
  StatusBar1 = new StatusBar({140, 360}, this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setGeometry(0, 247, 506, 19);
  StatusBar1->setAccessibleName(QStringLiteral("Barra de status"));

  // OpenPictureDialog1: the open dialog of "Abrir Foto", bitmaps only.
  OpenPictureDialog1 = new PictureFileDialog(this, PictureFileDialog::Mode::Open, kBitmapFilter);
  OpenPictureDialog1->setObjectName(QStringLiteral("OpenPictureDialog1"));
  // SavePictureDialog1: the save dialog of "Salvar Foto".
  SavePictureDialog1 = new PictureFileDialog(this, PictureFileDialog::Mode::Save, kBitmapFilter);
  SavePictureDialog1->setObjectName(QStringLiteral("SavePictureDialog1"));

  // Action1: "Desfazer", Ctrl+Z, undoes the last coding; no control shows it.
  Action1 = new QAction(QStringLiteral("Desfazer"), this);
  Action1->setObjectName(QStringLiteral("Action1"));
  Action1->setShortcuts(QKeySequence::Undo);
  Action1->setShortcutContext(Qt::WindowShortcut);
  // Enabled while there is a coding to undo.
  Action1->setEnabled(false);
  addAction(Action1);
  connect(Action1, &QAction::triggered, this, &TForm1::Action1Execute);
}

void TForm1::SetTabOrder() {
  const QWidget* order[] = {BitBtn1, Button1, Button2, Button4, Button5,
                            Button6, Edit1,   Button3, Button7};
  for (size_t i = 1; i < std::size(order); ++i) {
    setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
  }
}

void TForm1::AddShortcuts() {
  // The keys the platform binds to these commands click the buttons, wherever
  // the focus is in this window. Shortcuts are matched before the focused
  // control sees the key, so they also work in Edit1; any other Ctrl+letter
  // still reaches its filter and is dropped there. A command the platform
  // binds no key to (quitting, on some systems) gets none.
  const std::pair<QKeySequence::StandardKey, QPushButton*> commands[] = {
      {QKeySequence::Open, Button1},
      {QKeySequence::Save, Button2},
      {QKeySequence::HelpContents, Button3},
      {QKeySequence::Quit, Button6},
  };
  for (const auto& [key, button] : commands) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
  }
}

void TForm1::BitBtn1Click() {
  RunCommand(this, [this] {
    const QString password = Edit1->text();
    if (password.isEmpty()) {
      ShowMessage(QStringLiteral("Entre com a Senha"));
    } else {
      BusyCursor busy;
      BitmapPicture& bitmap = Image1->Picture().AsBitmap();
      CodeImage(bitmap, ToSystemText(password), CodingSeed);
      // The field is masked and about to be emptied: a mistyped password
      // could not be retyped to restore the picture.
      KeepForUndo(StrToInt(ToSystemText(password)));
      Image1->repaint();
      Edit1->clear();
    }
    Edit1->setFocus();
  });
  // A refused password stays in the field, where the mask hides it: it is
  // selected whole, so that the digits typed next replace it instead of
  // joining it and being refused again.
  if (RejectedPassword(Edit1->text())) Edit1->selectAll();
}

void TForm1::Action1Execute() {
  if (!Action1->isEnabled()) return;
  RunCommand(this, [this] {
    const int32_t password = undoPassword_;
    ForgetUndo();
    BusyCursor busy;
    CodeImage(Image1->Picture().AsBitmap(), password, CodingSeed);
    Image1->repaint();
  });
}

void TForm1::KeepForUndo(int32_t password) {
  undoPassword_ = password;
  Action1->setEnabled(true);
}

void TForm1::ForgetUndo() {
  // Written through a volatile reference, so that the store of a value never
  // read again is not left out.
  volatile int32_t& kept = undoPassword_;
  kept = 0;
  Action1->setEnabled(false);
}

void TForm1::Button1Click() {
  RunCommand(this, [this] {
    if (!OpenPictureDialog1->Execute()) return;
    OpenPhoto(ToSystemText(OpenPictureDialog1->FileName()));
  });
}

void TForm1::OpenStartPhoto(const std::string& fileName) {
  RunCommand(this, [this, &fileName] { OpenPhoto(fileName); });
}

void TForm1::OpenPhoto(const std::string& fileName) {
  BusyCursor busy;
  // The photo is decoded as it opens: one that cannot be shown is not
  // opened, and the old picture stays, and the undo with it.
  Image1->OpenPicture(fileName);
  // Another picture: the last coding can no longer be undone on it.
  ForgetUndo();
}

void TForm1::Button2Click() {
  RunCommand(this, [this] {
    if (!SavePictureDialog1->Execute()) return;
    BusyCursor busy;
    // ".bmp" goes on whatever the name already ends in.
    Image1->Picture().SavePicture(ToSystemText(SavePictureDialog1->FileName()) + ".bmp");
  });
}

void TForm1::Button4Click() {
  RunCommand(this, [] {
    if (Form2) Form2->ShowModal();
  });
}

void TForm1::Button3Click() {
  RunCommand(this, [] {
    if (Form3) Form3->ShowModal();
  });
}

void TForm1::Button5Click() {
  showMinimized();
}

void TForm1::Button6Click() {
  QCoreApplication::quit();
}

void TForm1::Button7Click() {
  OpenWebPage(this, kOtherProgramsPage);
}

void TForm1::Edit1KeyPress(char16_t& key) {
  if (key != 8 && (key < u'0' || key > u'9')) key = 0;
}

QPushButton* TForm1::ActiveButton() const {
  auto* focused = qobject_cast<QPushButton*>(focusWidget());
  if (focused && focused->window() == this) return focused;
  return BitBtn1;
}

void TForm1::MarkActiveButton() {
  QPushButton* active = ActiveButton();
  for (QPushButton* button :
       {BitBtn1, Button1, Button2, Button4, Button7, Button5, Button6, Button3}) {
    button->setDefault(button == active);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The field would claim the undo key for its own undo of typed text; the
  // window's Action1 takes it instead.
  if (event->type() == QEvent::ShortcutOverride && watched == Edit1 &&
      static_cast<const QKeyEvent&>(*event).matches(QKeySequence::Undo)) {
    return true;
  }
  // Qt drops the selection of a field without the focus whenever its window
  // becomes active: when the error box closes after a click of "Codigo", and
  // when that click is the one that brings the window forward. A refused
  // password keeps its selection through both, so that it is still whole
  // when the user comes back to the field.
  if (event->type() == QEvent::WindowActivate && watched == Edit1 && !Edit1->hasFocus() &&
      RejectedPassword(Edit1->text())) {
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (enter && !(key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
      ActiveButton()->click();
      return true;
    }
    if (watched == Edit1) {
      char16_t typed = TypedCharacter(key);
      if (typed != 0) {
        Edit1KeyPress(typed);
        if (typed == 0) return true;
      }
    }
  }
  return Form::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.constFirst().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.constFirst().isLocalFile()) return;
  event->acceptProposedAction();
  // Opened once the drop has finished, so that an error box does not keep
  // the program the file came from waiting.
  const std::string fileName = ToSystemText(urls.constFirst().toLocalFile());
  QMetaObject::invokeMethod(
      this, [this, fileName] { RunCommand(this, [this, &fileName] { OpenPhoto(fileName); }); },
      Qt::QueuedConnection);
}

}  // namespace vendrola
