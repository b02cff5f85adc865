#pragma once

// What the window tests and the window benchmark share: the program's
// windows created as at start-up, modal windows answered from a timer that
// can never hang a run, small pictures built in memory, and the system's own
// side of the windows where it has one (UiTestSupportPosix.cpp,
// UiTestSupportWindows.cpp).

#include <QAccessible>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/BitmapPicture.h"
#include "ui/AccessibleRoles.h"
#include "ui/PictureView.h"
#include "ui/Platform.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace vendrola::test {

// Where the system itself keys a colour out of a window (Windows, with a
// layered window), what it reports of `window`; nothing elsewhere, where
// the program shapes the window instead. UiTestSupportWindows.cpp asks the
// system.
struct NativeColourKey {
  bool layered = false;     // the window is a layered one
  bool attributes = false;  // its layered attributes could be read
  bool colourKey = false;   // they key a colour out
  bool alpha = false;       // they blend the whole window
  uint32_t key = 0;         // the colour keyed out, 0xRRGGBB
};
std::optional<NativeColourKey> NativeColourKeyOf(QWidget* window);

// The folder history that other Qt programs' file dialogs keep where the
// system shares one among them all: on Windows a registry key, with the
// FileDialog group and the older Qt/filedialog value. Elsewhere Qt keeps it
// in the user's configuration folder, which the tests point at a folder of
// their own: nothing is shared, SharesDialogHistory() is false, reading
// gives nothing and writing does nothing.
// Whether the key is there at all counts too, as reading it through Qt
// would make it: it is asked first, and removed again when written back
// absent.
struct DialogHistory {
  bool present = false;
  QVariantMap group;
  QVariant oldState;
  bool operator==(const DialogHistory&) const = default;
};
bool SharesDialogHistory();
DialogHistory ReadSharedDialogHistory();
// Replaces what the shared history holds by `history`.
void WriteSharedDialogHistory(const DialogHistory& history);

// Outside a ModalScript, the system's message box on Windows would wait for
// a user who never comes: it is recorded here instead, and no test expects
// one.
inline QStringList& UnansweredErrorBoxes() {
  static QStringList texts;
  return texts;
}

// As at start-up: the widgets' roles installed, then the three windows
// created in order, the main one shown.
inline void CreateForms() {
  InstallAccessibleRoles();
  WindowsCalls().messageBox = [](void*, const std::wstring& text, const std::wstring&, unsigned) {
    UnansweredErrorBoxes() << QString::fromStdWString(text);
  };
  Form1 = new TForm1;
  Form2 = new TForm2;
  Form3 = new TForm3;
  Form1->show();
}

inline void DestroyForms() {
  delete Form3;
  delete Form2;
  delete Form1;
  Form3 = nullptr;
  Form2 = nullptr;
  Form1 = nullptr;
}

// What a modal window showed while it was open.
struct ModalSeen {
  QString className;  // empty when no modal window appeared
  QString objectName;
  QString title;
  QString text;  // of a message box or the simple message dialog
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  bool busyCursor = false;
  QWidget* owner = nullptr;  // the window it belongs to
  bool timedOut = false;
  QStringList unexpected;  // modal windows beyond those answered, closed at once
};

// Closes a message box or simple message dialog as the user would, with OK.
inline void PressOk(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    box->button(QMessageBox::Ok)->click();
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->accept();
  } else {
    modal->close();
  }
}

// Types a file name into a file dialog's name field, as a user would, and
// presses Enter.
inline void TypeNameAndEnter(QWidget* modal, const QString& name) {
  auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, name);
  QTest::keyClick(edit, Qt::Key_Return);
}

inline std::function<void(QWidget*)> Typing(const QString& name) {
  return [name](QWidget* modal) { TypeNameAndEnter(modal, name); };
}

// Closes any modal window as its close box would.
inline void CloseModal(QWidget* modal) {
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else {
    modal->close();
  }
}

// Answers modal windows from a timer, one answer each, in the order they
// become active; an answer runs only once its window is the active window
// (typing into a window that is not yet active goes nowhere). A window that
// is already answered and becomes active again (the dialog under a closed
// preview) is left alone. Modal windows beyond the answers are closed at once
// and named in `unexpected`; when the time is up, every modal window still
// open is closed, so that a fault fails the test instead of hanging it.
class ModalScript : public QObject {
 public:
  ModalScript(QList<std::function<void(QWidget*)>> answers, int timeoutMs)
      : answers_(std::move(answers)), timeoutMs_(timeoutMs) {
    clock_.start();
    connect(&poll_, &QTimer::timeout, this, &ModalScript::Poll);
    poll_.start(10);
    SeeErrorBoxes();
  }
  ~ModalScript() override { WindowsCalls().messageBox = previousBox_; }

  QList<ModalSeen> seen;
  QStringList unexpected;
  bool timedOut = false;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    const bool ready = modal && modal->isVisible() && QApplication::activeWindow() == modal;
    // Without a window manager, wine does not always make a new modal
    // window active, as Windows would: it is asked to.
    if (modal && modal->isVisible() && !ready && !answered_.contains(modal)) {
      modal->activateWindow();
    }
    if (ready && !answered_.contains(modal)) {
      answered_ << modal;
      if (seen.size() == answers_.size()) {
        unexpected << QString::fromLatin1(modal->metaObject()->className()) + "/" +
                          modal->objectName();
        CloseModal(modal);
        return;
      }
      seen << Describe(modal);
      answers_[seen.size() - 1](modal);
      return;
    }
    if (clock_.elapsed() > timeoutMs_ && (seen.size() < answers_.size() || modal)) {
      timedOut = true;
      for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
        CloseModal(QApplication::activeModalWidget());
      }
    }
  }

  // On Windows the error box is the system's own message box, which no Qt
  // event reaches: it is seen through the platform layer and pressed at
  // once. Elsewhere it is a Qt window, answered like the others.
  void SeeErrorBoxes() {
    previousBox_ = WindowsCalls().messageBox;
    WindowsCalls().messageBox = [this](void* owner, const std::wstring& text,
                                       const std::wstring& caption, unsigned type) {
      ModalSeen box;
      box.className = QStringLiteral("MessageBoxW");
      box.objectName = QStringLiteral("ErrorBox");
      box.title = QString::fromStdWString(caption);
      box.text = QString::fromStdWString(text);
      box.icon = (type & 0xF0u) == 0x10u ? QMessageBox::Critical : QMessageBox::NoIcon;
      box.buttons = (type & 0xFu) == 0 ? 1 : 2;
      box.busyCursor = QApplication::overrideCursor() != nullptr;
      box.owner = QWidget::find(reinterpret_cast<WId>(owner));
      if (seen.size() == answers_.size()) {
        unexpected << box.className + "/" + box.objectName;
      } else {
        seen << box;
      }
    };
  }

  std::function<void(void*, const std::wstring&, const std::wstring&, unsigned)> previousBox_;

  static ModalSeen Describe(QWidget* modal) {
    ModalSeen window;
    window.className = QString::fromLatin1(modal->metaObject()->className());
    window.objectName = modal->objectName();
    window.title = modal->windowTitle();
    window.busyCursor = QApplication::overrideCursor() != nullptr;
    window.owner = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      window.text = box->text();
      window.icon = box->icon();
      window.buttons = static_cast<int>(box->buttons().size());
    } else if (auto* label = modal->findChild<QLabel*>(QStringLiteral("Message"))) {
      window.text = label->text();
      window.buttons = static_cast<int>(modal->findChildren<QAbstractButton*>().size());
    }
    return window;
  }

  QList<std::function<void(QWidget*)>> answers_;
  int timeoutMs_;
  QElapsedTimer clock_;
  QTimer poll_;
  QList<QPointer<QWidget>> answered_;
};

// Runs `command` and answers the modal windows it shows, in order. The
// first entry carries the run's time-out and unexpected windows.
inline QList<ModalSeen> AnswerModals(const std::function<void()>& command,
                                     QList<std::function<void(QWidget*)>> answers,
                                     int timeoutMs = 5000) {
  ModalScript script(std::move(answers), timeoutMs);
  command();
  QApplication::processEvents();
  QList<ModalSeen> seen = script.seen;
  if (seen.isEmpty()) seen << ModalSeen{};
  seen.first().timedOut = script.timedOut;
  seen.first().unexpected = script.unexpected;
  return seen;
}

// Runs `command` and answers the one modal window it shows.
inline ModalSeen AnswerModal(const std::function<void()>& command,
                             std::function<void(QWidget*)> answer = PressOk) {
  return AnswerModals(command, {std::move(answer)}).first();
}

// What a screen reader hears of a widget: its role and its name.
struct Heard {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
};

inline Heard HeardOf(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  if (!face) return {};
  return {face->role(), face->text(QAccessible::Name)};
}

// The parts of `window` a screen reader reaches that it could only call by
// their role: shown, and with no name but blanks. Separators, which it
// passes over, do not count. Each as "object name (role)".
inline QStringList UnnamedControls(QWidget* window) {
  QStringList unnamed;
  const std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* face) {
    if (!face || face->state().invisible) return;
    if (face->role() != QAccessible::Separator &&
        face->text(QAccessible::Name).trimmed().isEmpty()) {
      const QObject* object = face->object();
      unnamed << QStringLiteral("%1 (%2)")
                     .arg(object ? object->objectName() : QStringLiteral("?"))
                     .arg(int(face->role()), 0, 16);
    }
    for (int i = 0; i < face->childCount(); ++i) visit(face->child(i));
  };
  visit(QAccessible::queryAccessibleInterface(window));
  return unnamed;
}

// A picture with every pixel's colour (0xRRGGBB) given by `colour`: 24
// bits, bottom-up.
inline std::unique_ptr<BitmapPicture> MakePicture(int width, int height,
                                                  const std::function<uint32_t(int, int)>& colour) {
  auto picture = std::make_unique<BitmapPicture>();
  picture->MakeBlank(24, width, height, {});
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture->RowStart(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return picture;
}

inline std::unique_ptr<BitmapPicture> SolidPicture(int width, int height, uint32_t colour) {
  return MakePicture(width, height, [colour](int, int) { return colour; });
}

// The held picture as its BMP bytes; empty when the view holds no bitmap.
inline std::vector<uint8_t> HeldBytes(const PictureView& view) {
  const auto* bitmap = dynamic_cast<const BitmapPicture*>(view.Picture().GetGraphic());
  return bitmap ? bitmap->SaveToBytes() : std::vector<uint8_t>{};
}

inline QByteArray ReadFile(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ToByteArray(const std::vector<uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

}  // namespace vendrola::test
