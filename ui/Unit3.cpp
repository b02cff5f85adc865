#include "ui/Unit3.h"

#include <QLabel>
#include <QMouseEvent>

#include "ui/Bevel.h"

namespace vendrola {

TForm3* Form3 = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  // A click on a label is not a click on the window's background.
  label->setAttribute(Qt::WA_NoMousePropagation);
  return label;
}

}  // namespace

TForm3::TForm3()
    : Form(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
           QSize(331, 144)) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Ajuda:"));

  // Label1: the first line of help, above the line.
  Label1 = MakeLabel(this, "Label1",
                     QStringLiteral("Este programa codifica sua imagem com uma senha desejada."),
                     QRect(8, 8, 313, 26));
  Label1->setWordWrap(true);
  Label1->setGeometry(8, 8, 313, 26);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Panel1: the raised line under the first line.
  Panel1 = new Bevel(Bevel::Style::Raised, this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 31, 306, 2);
  Panel1->setAttribute(Qt::WA_NoMousePropagation);
  // Label2: the help's second line, on what the program codes.
  Label2 = MakeLabel(this, "Label2",
                     QStringLiteral("Ele apenas codifica BMP, porem o programa converte fotos JPG"),
                     QRect(8, 48, 304, 13));
  // Label3: the second line's end.
  Label3 = MakeLabel(this, "Label3", QStringLiteral("para BMP, caso você precise."),
                     QRect(8, 64, 143, 13));
  // Label4: who the program is for.
  Label4 = MakeLabel(this, "Label4", QStringLiteral("Programa ideal para todos tipos de usuarios."),
                     QRect(8, 80, 208, 13));
  // Label6: the advice on the password's length.
  Label6 = MakeLabel(this, "Label6",
                     QStringLiteral("Recomenda-se que use uma senha de 8 (oito) digitos."),
                     QRect(8, 96, 254, 13));
  // Label5: the credit line at the bottom.
  Label5 = MakeLabel(this, "Label5", QStringLiteral("Vendrola 3.0 - feito pela equipe Vendrola."),
                     QRect(8, 120, 279, 13));

  CondenseFontToFit({Label1, Label2, Label3, Label4, Label6, Label5});
  for (QLabel* label : {Label2, Label3, Label4, Label6, Label5}) FitLabelWidth(label);
}

void TForm3::FormClick() {
  close();
}

void TForm3::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  Form::mousePressEvent(event);
}

void TForm3::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) FormClick();
  Form::mouseReleaseEvent(event);
}

}  // namespace vendrola
