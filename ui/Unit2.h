#pragma once

#include "core/Converter.h"
#include "ui/Form.h"

class QGroupBox;
class QPushButton;

namespace vendrola {

class PictureFileDialog;

// The converter window: turns a JPEG file into a BMP file and a BMP file
// into a JPEG file, in place, the source giving way to the converted file.
class TForm2 : public Form {
  Q_OBJECT

 public:
  TForm2();

  QGroupBox* GroupBox1;
  QPushButton* Button1;
  QPushButton* Button2;
  PictureFileDialog* OpenPictureDialog1;
  PictureFileDialog* OpenPictureDialog2;

  // JPEG to BMP, BMP to JPEG.
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Asks for a source in `dialog`, converts it the way given, puts the
  // source into the trash and reports success (and where the source stays,
  // when no trash took it); the window then closes.
  void Convert(PictureFileDialog* dialog, ConversionWay way);
};

extern TForm2* Form2;

}  // namespace vendrola
