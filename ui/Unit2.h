#pragma once

#include "Form.h"

namespace vendrola {

// The converter window between JPEG and BMP files. For now only the empty
// window that the main window's "Converter  bmp/jpg" button shows.
class TForm2 : public Form {
  Q_OBJECT

 public:
  TForm2();
};

extern TForm2* Form2;

}  // namespace vendrola
