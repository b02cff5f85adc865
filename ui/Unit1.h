#pragma once

#include <QWidget>

#include "ui/Form.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendrola {

class Bevel;
class PictureFileDialog;
class PictureView;
class StatusBar;

// The address of the maker's page listing its other programs.
inline constexpr char kOtherProgramsPage[] = VENDROLA_OTHER_PROGRAMS_PAGE;

// The main window: the picture being worked on, the password field and the
// commands that lead to everything else.
class TForm1 : public Form {
  Q_OBJECT

 public:
  TForm1();
  ~TForm1() override;

  PictureView* Image1;
  QPushButton* BitBtn1;
  Bevel* Bevel1;
  QGroupBox* GroupBox1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button4;
  QLabel* Label2;
  QLineEdit* Edit1;
  QPushButton* Button7;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button3;
  StatusBar* StatusBar1;
  PictureFileDialog* OpenPictureDialog1;
  PictureFileDialog* SavePictureDialog1;

  // The coding command: scrambles (or restores) the picture with the
  // password in Edit1.
  void BitBtn1Click();
  // Open photo, save photo.
  void Button1Click();
  void Button2Click();
  // Converter window, help window.
  void Button4Click();
  void Button3Click();
  // Minimise, exit, the maker's other programs.
  void Button5Click();
  void Button6Click();
  void Button7Click();
  // The password filter, for every character typed into Edit1: digits and
  // backspace pass; anything else is dropped by setting `key` to 0.
  void Edit1KeyPress(char16_t& key);

  // The button that Enter clicks: the focused button, or BitBtn1 while the
  // focus is on anything else.
  QPushButton* ActiveButton() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  void AddShortcuts();
  void OpenPhoto(const QString& fileName);
  void MarkActiveButton();
};

// The one main window, created first at start-up.
extern TForm1* Form1;

// The character a key press types, as the password filter sees it
// (control characters included, such as those of clipboard shortcuts), or
// 0 for a key that types nothing (arrows, Delete, Shift+Insert).
char16_t TypedCharacter(const QKeyEvent& event);

}  // namespace vendrola
