#include "ui/Unit2.h"

#include <QGroupBox>
#include <QPushButton>

#include "core/Converter.h"
#include "core/FileNames.h"
#include "core/Messages.h"
#include "ui/BusyCursor.h"
#include "ui/ErrorBox.h"
#include "ui/MessageDialog.h"
#include "ui/PictureDialogs.h"
#include "ui/Platform.h"

namespace vendrola {

TForm2* Form2 = nullptr;

namespace {

const QString kJpegFilter = QStringLiteral("JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)");
const QString kBitmapFilter = QStringLiteral("Bitmaps (*.bmp)");
const QString kConverted = QStringLiteral("Aquivo foi Gerado com exiito!");
// The converted source goes into the trash, from where the user can take it
// back; it is never deleted. Where no trash takes it, it stays, and the user
// learns why: in its place, or beside it under a new name where the
// converted file took its own.
constexpr std::string_view kSourceKept =
    "O arquivo de origem \"%s\" não foi para a lixeira e continua onde estava: %s.";
constexpr std::string_view kSourceKeptBeside =
    "O arquivo de origem não foi para a lixeira e continua ao lado, com o nome \"%s\": %s.";

// What the user is told of the source besides the success; nothing when it
// is in the trash.
QString SourceNote(const std::string& fileName, const PutAwaySource& source) {
  if (source.trashed) return {};
  const std::string shown = ShownName(FullPath(source.keptAs));
  return FromSystemText(FormatMessage(source.keptAs == fileName ? kSourceKept : kSourceKeptBeside,
                                      {shown, source.why}));
}

}  // namespace

TForm2::TForm2()
    : Form(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
           QSize(386, 107)) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QString());
  // The caption stays empty; screen readers still name the window, after
  // the main window's button that opens it.
  setAccessibleName(QStringLiteral("Converter bmp/jpg"));

  // GroupBox1: the frame around both buttons ("Conversão").
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(0, 0, 385, 105);
  GroupBox1->setAccessibleName(QStringLiteral("Conversão"));

  // Button1: "Converter de JPG para BMP" (JpgToBmp).
  Button1 = new QPushButton(QStringLiteral("Converter de JPG para BMP"), GroupBox1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(16, 24, 345, 25);
  // Button2: "Converter de BMP para JPG" (BmpToJpg).
  Button2 = new QPushButton(QStringLiteral("Converter de BMP para JPG"), GroupBox1);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(16, 64, 345, 25);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);

  // OpenPictureDialog1: the open dialog of Button1, JPEG files.
  OpenPictureDialog1 = new PictureFileDialog(this, PictureFileDialog::Mode::Open, kJpegFilter);
  OpenPictureDialog1->setObjectName(QStringLiteral("OpenPictureDialog1"));
  // OpenPictureDialog2: the open dialog of Button2, bitmaps.
  OpenPictureDialog2 = new PictureFileDialog(this, PictureFileDialog::Mode::Open, kBitmapFilter);
  OpenPictureDialog2->setObjectName(QStringLiteral("OpenPictureDialog2"));
}

void TForm2::showEvent(QShowEvent* event) {
  // The native window exists by now; its caption must stay empty on every
  // system, not only in Qt's own record of it.
  ShowEmptyCaption(this);
  Form::showEvent(event);
}

void TForm2::Button1Click() {
  Convert(OpenPictureDialog1, ConversionWay::JpegToBmp);
}

void TForm2::Button2Click() {
  Convert(OpenPictureDialog2, ConversionWay::BmpToJpeg);
}

void TForm2::Convert(PictureFileDialog* dialog, ConversionWay way) {
  RunCommand(this, [this, dialog, way] {
    if (!dialog->Execute()) return;
    const std::string fileName = ToSystemText(dialog->FileName());
    QString note;
    {
      BusyCursor busy;
      // The button says the way, whatever the file's extension; a link to
      // the source in the converted file's place is refused.
      note = SourceNote(fileName, ConvertAndPutAway(fileName, way));
    }
    ShowMessage(kConverted);
    if (!note.isEmpty()) ShowMessage(note);
    close();
  });
}

}  // namespace vendrola
