#include "Unit2.h"

namespace vendrola {

TForm2* Form2 = nullptr;

TForm2::TForm2()
    : Form(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
           QSize(386, 107)) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QString());
}

}  // namespace vendrola
