// The program's entry: the start-up sequence and the event loop.

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <memory>

#include "core/JpegPicture.h"
#include "ui/AccessibleRoles.h"
#include "ui/InterruptedSaves.h"
#include "ui/QtTexts.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace {

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {128, 96, 64, 48, 32})
    icon.addFile(QStringLiteral(":/vendrola-%1.png").arg(size));
  return icon;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vendrola"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vendrola"));
  QApplication::setWindowIcon(ApplicationIcon());
  // Qt's dialogs speak the windows' language.
  const auto qtTexts = vendrola::UsePortugueseQtTexts();

  // JPEG photos decode to the depth the screen shows, fixed before any
  // window exists.
  const QScreen* screen = QGuiApplication::primaryScreen();
  vendrola::FixJpegDecodedDepth(screen ? screen->depth() : 24);

  // Screen readers hear the roles the program's own widgets say.
  vendrola::InstallAccessibleRoles();

  // Created in this order and alive until the end; only the main window is
  // shown.
  auto form1 = std::make_unique<vendrola::TForm1>();
  vendrola::Form1 = form1.get();
  auto form2 = std::make_unique<vendrola::TForm2>();
  vendrola::Form2 = form2.get();
  auto form3 = std::make_unique<vendrola::TForm3>();
  vendrola::Form3 = form3.get();

  form1->show();
  // A photo that a killed save left half written is put back before the
  // user does anything else.
  vendrola::ReportInterruptedSaves();
  // A photo named on the command line (a file manager's "Abrir com") opens
  // as though chosen in "Abrir Foto". Qt has taken its own options out of
  // the arguments by now; the name is passed on as the system's text, byte
  // for byte.
  if (argc > 1) form1->OpenStartPhoto(argv[1]);
  const int result = application.exec();

  vendrola::Form3 = nullptr;
  vendrola::Form2 = nullptr;
  vendrola::Form1 = nullptr;
  return result;
}
