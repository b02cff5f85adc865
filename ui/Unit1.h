#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "ui/Form.h"

class QAction;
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
  // "Desfazer", the platform's undo key (Ctrl+Z); no control shows it.
  QAction* Action1;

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
  // Undoes the last coding: codes the picture once more with the password
  // that coding used, which brings back exactly the picture it was given.
  // One step only; nothing to undo once the picture has been replaced.
  void Action1Execute();

  // Opens the photo named on the command line (in the system's text), as
  // "Abrir Foto" opens the one chosen: an error is shown in the error box,
  // and the window stays.
  void OpenStartPhoto(const std::string& fileName);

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
  void OpenPhoto(const std::string& fileName);
  void MarkActiveButton();
  void KeepForUndo(int32_t password);
  void ForgetUndo();

  // The password of the last coding, for Action1 alone: kept only in this
  // object's memory, overwritten as soon as it may no longer be used.
  int32_t undoPassword_ = 0;
};

// The one main window, created first at start-up.
extern TForm1* Form1;

// The character a key press types, as the password filter sees it
// (control characters included, such as those of clipboard shortcuts), or
// 0 for a key that types nothing (arrows, Delete, Shift+Insert).
char16_t TypedCharacter(const QKeyEvent& event);

}  // namespace vendrola
