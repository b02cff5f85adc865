#pragma once

#include "ui/Form.h"

class QLabel;

namespace vendrola {

class Bevel;

// The help window: a few lines on what the program does and which password
// to choose. A click on its background closes it.
class TForm3 : public Form {
  Q_OBJECT

 public:
  TForm3();

  QLabel* Label1;
  Bevel* Panel1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label6;
  QLabel* Label5;

  void FormClick();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

extern TForm3* Form3;

}  // namespace vendrola
