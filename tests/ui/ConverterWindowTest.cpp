// The converter window: its layout, and converting JPEG to BMP and back
// through the real file dialog, with the source giving way to the result.

#include <filesystem>
#include <optional>
#include <system_error>

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QOperatingSystemVersion>
#include <QTemporaryDir>
#include <QTest>

#include "core/FileNames.h"
#include "core/JpegPicture.h"
#include "core/Messages.h"
#include "tests/support/UiTestSupport.h"
#include "ui/PictureDialogs.h"
#include "ui/Platform.h"

using namespace vendrola;
using namespace vendrola::test;

namespace {

void WriteJpeg(const QString& name) {
  JpegPicture jpeg;
  jpeg.CopyFrom(*MakePicture(16, 8, [](int x, int y) { return uint32_t(x * 16 << 16 | y * 32); }));
  jpeg.SaveJpeg(ToSystemText(name));
}

void WriteBmp(const QString& name) {
  SolidPicture(9, 4, 0x336699)->SaveBmp(ToSystemText(name));
}

bool OnWindows() {
  return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

// The converted file: a BMP picture of the JPEG's size, or JPEG data.
void VerifyConverted(const QString& name, bool toBmp) {
  if (toBmp) {
    BitmapPicture bitmap;
    bitmap.OpenBmp(ToSystemText(name));
    QCOMPARE(bitmap.Width(), 16);
    QCOMPARE(int(bitmap.Header().bitCount), 24);
  } else {
    QVERIFY(ReadFile(name).startsWith("\xFF\xD8"));
  }
}

}  // namespace

// While it lives, the trash cannot be made: the folder it would be in lies
// below a file.
class NoTrash {
 public:
  explicit NoTrash(const QTemporaryDir& dir)
      : folder_(dir.filePath(QStringLiteral("arquivo/dados"))), saved_(qgetenv("XDG_DATA_HOME")) {
    WriteFile(dir.filePath(QStringLiteral("arquivo")), "");
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder_));
  }
  ~NoTrash() { qputenv("XDG_DATA_HOME", saved_); }
  NoTrash(const NoTrash&) = delete;
  NoTrash& operator=(const NoTrash&) = delete;
  const QString& Folder() const { return folder_; }

 private:
  QString folder_;
  QByteArray saved_;
};

class ConverterWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The sources that conversions put in the trash go to one inside the
  // test's folder: home and its data folder are there, on one volume.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("HOME", QFile::encodeName(dir_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("data")));
  }
  void init() {
    QVERIFY(dir_.isValid());
    CreateForms();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form2->show();
    // A second window of a program is not always made active by the system
    // (wine without a window manager): ask for it.
    Form2->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form2));
  }
  void cleanup() { DestroyForms(); }

  void layout_data() {
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Button1") << "Button1" << "Converter de JPG para BMP" << QRect(16, 24, 345, 25);
    QTest::newRow("Button2") << "Button2" << "Converter de BMP para JPG" << QRect(16, 64, 345, 25);
    // clang-format on
  }
  void layout() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QCOMPARE(Form2->windowTitle(), QString());
    QCOMPARE(Form2->size(), QSize(386, 107));
    QCOMPARE(Form2->GroupBox1->geometry(), QRect(0, 0, 385, 105));
    QCOMPARE(Form2->GroupBox1->title(), QString());
    auto* button = Form2->GroupBox1->findChild<QPushButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->geometry(), geometry);
  }

  // The window has no caption, yet a screen reader names it and its parts.
  void screenReadersHearEachName_data() {
    // clang-format off
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("window") << "Form2" << int(QAccessible::Window) << "Converter bmp/jpg";
    QTest::newRow("group") << "GroupBox1" << int(QAccessible::Grouping) << "Conversão";
    QTest::newRow("to bmp") << "Button1" << int(QAccessible::Button) << "Converter de JPG para BMP";
    QTest::newRow("to jpg") << "Button2" << int(QAccessible::Button) << "Converter de BMP para JPG";
    // clang-format on
  }
  void screenReadersHearEachName() {
    QFETCH(QString, object);
    QFETCH(int, role);
    QFETCH(QString, name);
    QWidget* widget = object == Form2->objectName() ? Form2 : Form2->findChild<QWidget*>(object);
    QVERIFY(widget);
    const Heard heard = HeardOf(widget);
    QCOMPARE(int(heard.role), role);
    QCOMPARE(heard.name, name);
    QCOMPARE(UnnamedControls(Form2), QStringList());
  }

  // The caption is empty as the system shows it too: on X11, Qt would put
  // the program's name into the title properties of a window without one
  // (_NET_WM_NAME and WM_NAME), and on Windows into its native title, read
  // back with GetWindowTextW. Each row holds on its own platform; the main
  // window's caption shows that the captions are read at all.
  void captionIsEmptyAsTheSystemShowsIt_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("captions");
    QTest::newRow("X11 title properties") << "xcb" << 2;
    QTest::newRow("Windows native title") << "windows" << 1;
    QTest::newRow("Qt's own record (offscreen)") << "offscreen" << 1;
  }
  void captionIsEmptyAsTheSystemShowsIt() {
    QFETCH(QString, platform);
    QFETCH(int, captions);
    if (QGuiApplication::platformName() != platform) {
      QSKIP(qPrintable(QStringLiteral("the system's captions of the platform %1; this run is on %2")
                           .arg(platform, QGuiApplication::platformName())));
    }
    QCOMPARE(ShownCaptions(Form1), QStringList(captions, QStringLiteral("Vendrola - 3.0")));
    QCOMPARE(ShownCaptions(Form2), QStringList(captions, QString()));
    // Shown again after hiding, it stays empty.
    Form2->hide();
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    QCOMPARE(ShownCaptions(Form2), QStringList(captions, QString()));
  }

  // Each direction writes the other kind under the same name, removes the
  // source, says so and closes the window.
  void convertsAndRemovesTheSource_data() {
    // clang-format off
    QTest::addColumn<bool>("fromJpeg");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("jpg to bmp") << true << "praia.jpg" << "praia.bmp";
    QTest::newRow("jpeg to bmp") << true << "praia.jpeg" << "praia.bmp";
    QTest::newRow("bmp to jpg") << false << "praia.bmp" << "praia.jpg";
    // clang-format on
  }
  void convertsAndRemovesTheSource() {
    QFETCH(bool, fromJpeg);
    QFETCH(QString, source);
    QFETCH(QString, target);
    const QString from = dir_.filePath(source), to = dir_.filePath(target);
    fromJpeg ? WriteJpeg(from) : WriteBmp(from);
    QVERIFY(WriteFile(to, "old content"));  // replaced without a question

    const QByteArray before = ReadFile(from);
    const QList<ModalSeen> windows =
        AnswerModals([fromJpeg] { fromJpeg ? Form2->Button1Click() : Form2->Button2Click(); },
                     {Typing(from), PressOk, PressOk});
    QVERIFY(!windows.first().timedOut);
    QVERIFY2(windows.first().unexpected.isEmpty(),
             qPrintable(windows.first().unexpected.join(",")));
    QCOMPARE(windows[1].text, QStringLiteral("Aquivo foi Gerado com exiito!"));
    QCOMPARE(windows[1].title, QStringLiteral("Vendrola"));
    QVERIFY(!windows[1].busyCursor);
    VerifyConverted(to, fromJpeg);
    QVERIFY(!Form2->isVisible());

    // The source left its folder for the trash, whole. Windows keeps its
    // Recycle Bin to itself; where it does not take the file (wine), the
    // source stays and the user is told.
    if (OnWindows() && windows.size() == 3) {
      QVERIFY2(windows[2].text.startsWith(
                   QStringLiteral("O arquivo de origem \"%1\" não foi para a lixeira e continua "
                                  "onde estava: a Lixeira")
                       .arg(QDir::toNativeSeparators(from))),
               qPrintable(windows[2].text));
      QCOMPARE(ReadFile(from), before);
      return;
    }
    QCOMPARE(windows.size(), 2);
    QVERIFY(!QFileInfo::exists(from));
    if (!OnWindows()) {
      const QString trashed = dir_.filePath(QStringLiteral("data/Trash/files/") + source);
      QCOMPARE(ReadFile(trashed), before);
      QVERIFY(QFile::remove(trashed));
      QVERIFY(QFile::remove(dir_.filePath(QStringLiteral("data/Trash/info/") + source +
                                          QStringLiteral(".trashinfo"))));
    }
  }

  // Where no trash takes the source (here: the folder the trash would be
  // made in cannot be made), it is never deleted: it stays where it was,
  // nothing is made beside it, and the user is told why, after the success.
  void sourceStaysWhereNoTrashTakesIt_data() {
    QTest::addColumn<bool>("fromJpeg");
    QTest::newRow("jpg to bmp") << true;
    QTest::newRow("bmp to jpg") << false;
  }
  void sourceStaysWhereNoTrashTakesIt() {
    QFETCH(bool, fromJpeg);
    if (OnWindows()) QSKIP("a test cannot make the Recycle Bin refuse a file");
    const NoTrash noTrash(dir_);
    const QString folder = dir_.filePath(QStringLiteral("sem-lixeira"));
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("sem-lixeira")));
    const QString from = folder + (fromJpeg ? "/mar.jpg" : "/mar.bmp");
    const QString to = folder + (fromJpeg ? "/mar.bmp" : "/mar.jpg");
    fromJpeg ? WriteJpeg(from) : WriteBmp(from);
    const QByteArray before = ReadFile(from);

    const QList<ModalSeen> windows =
        AnswerModals([fromJpeg] { fromJpeg ? Form2->Button1Click() : Form2->Button2Click(); },
                     {Typing(from), PressOk, PressOk});
    QVERIFY(!windows.first().timedOut);
    QCOMPARE(windows.size(), 3);
    QCOMPARE(windows[1].text, QStringLiteral("Aquivo foi Gerado com exiito!"));
    QCOMPARE(windows[2].text,
             QStringLiteral("O arquivo de origem \"%1\" não foi para a lixeira e continua onde "
                            "estava: a lixeira \"%2\" não pôde ser usada: Not a directory.")
                 .arg(from, noTrash.Folder()));
    QCOMPARE(windows[2].title, QStringLiteral("Vendrola"));
    QCOMPARE(ReadFile(from), before);
    VerifyConverted(to, fromJpeg);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             2);
    QVERIFY(!Form2->isVisible());
    QDir(folder).removeRecursively();
  }

  // The buttons say the way, whatever the file's extension: a JPEG photo
  // named x.bmp becomes a real BMP under its own name, and its JPEG bytes go
  // to the trash as any converted source does, or, where there is none,
  // stay beside it under their own kind's extension.
  void buttonsSayTheWay_data() {
    // clang-format off
    QTest::addColumn<bool>("fromJpeg");
    QTest::addColumn<bool>("trash");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("beside");
    QTest::newRow("JPEG named x.bmp, to BMP")        << true  << true  << "x.bmp" << QString();
    QTest::newRow("BMP named y.jpg, to JPG")         << false << true  << "y.jpg" << QString();
    QTest::newRow("JPEG named x.bmp, without trash") << true  << false << "x.bmp" << "x.jpg";
    QTest::newRow("BMP named y.jpg, without trash")  << false << false << "y.jpg" << "y.bmp";
    // clang-format on
  }
  void buttonsSayTheWay() {
    QFETCH(bool, fromJpeg);
    QFETCH(bool, trash);
    QFETCH(QString, source);
    QFETCH(QString, beside);
    if (OnWindows() && !trash) QSKIP("a test cannot make the Recycle Bin refuse a file");
    const std::optional<NoTrash> noTrash = trash ? std::nullopt : std::make_optional<NoTrash>(dir_);
    const QString folder = dir_.filePath(QStringLiteral("nomes"));
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("nomes")));
    const QString file = folder + "/" + source;
    fromJpeg ? WriteJpeg(file) : WriteBmp(file);
    const QByteArray before = ReadFile(file);

    const QList<ModalSeen> windows =
        AnswerModals([fromJpeg] { fromJpeg ? Form2->Button1Click() : Form2->Button2Click(); },
                     {Typing(file), PressOk, PressOk});
    QVERIFY(!windows.first().timedOut);
    QVERIFY(windows.size() >= 2);
    QCOMPARE(windows[1].text, QStringLiteral("Aquivo foi Gerado com exiito!"));
    VerifyConverted(file, fromJpeg);
    QVERIFY(!Form2->isVisible());
    if (!trash) {
      QCOMPARE(windows.size(), 3);
      QCOMPARE(
          windows[2].text,
          QStringLiteral("O arquivo de origem não foi para a lixeira e continua ao lado, com o "
                         "nome \"%1\": a lixeira \"%2\" não pôde ser usada: Not a "
                         "directory.")
              .arg(folder + "/" + beside, noTrash->Folder()));
      QCOMPARE(ReadFile(folder + "/" + beside), before);
      QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    } else if (OnWindows() && windows.size() == 3) {
      // No Recycle Bin under wine: beside it, as without a trash.
      QVERIFY2(windows[2].text.startsWith(
                   QStringLiteral("O arquivo de origem não foi para a lixeira e continua ao lado")),
               qPrintable(windows[2].text));
    } else {
      QCOMPARE(windows.size(), 2);
      QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{source});
      if (!OnWindows()) {
        QCOMPARE(ReadFile(dir_.filePath(QStringLiteral("data/Trash/files/") + source)), before);
      }
    }
    QDir(folder).removeRecursively();
    QDir(dir_.filePath(QStringLiteral("data/Trash"))).removeRecursively();
  }

  // The success message fits on one line of its dialog.
  void successMessageStaysOnOneLine() {
    const QString from = dir_.filePath(QStringLiteral("linha.jpg"));
    WriteJpeg(from);
    int height = 0, lineHeight = -1;
    const QList<ModalSeen> windows =
        AnswerModals([] { Form2->Button1Click(); },
                     {Typing(from), [&](QWidget* modal) {
                        if (auto* label = modal->findChild<QLabel*>(QStringLiteral("Message"))) {
                          height = label->height();
                          lineHeight = QFontMetrics(label->font()).height();
                        }
                        PressOk(modal);
                      }});
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[1].text, QStringLiteral("Aquivo foi Gerado com exiito!"));
    // One line: at least a line's height, less than two (fonts differ in
    // their leading from system to system).
    QVERIFY2(height >= lineHeight && height < 2 * lineHeight,
             qPrintable(QStringLiteral("%1 px for lines of %2").arg(height).arg(lineHeight)));
  }

  void cancelKeepsTheWindowOpen() {
    const QString from = dir_.filePath(QStringLiteral("a.jpg"));
    WriteJpeg(from);
    const ModalSeen seen = AnswerModal([] { Form2->Button1Click(); }, CloseModal);
    QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
    QVERIFY(seen.unexpected.isEmpty());
    QVERIFY(Form2->isVisible());
    QVERIFY(QFileInfo::exists(from));
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("a.bmp"))));
  }

  // An error keeps the source and the window, and shows the error box.
  void errorKeepsTheSource_data() {
    // clang-format off
    QTest::addColumn<bool>("fromJpeg");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("target");
    QTest::newRow("not JPEG data") << true << "x.jpg" << QByteArray("not a photo") << "JPEG error #53." << "x.bmp";
    QTest::newRow("empty JPEG file") << true << "e.jpg" << QByteArray() << "JPEG error #42." << "e.bmp";
    QTest::newRow("not a BMP") << false << "n.bmp" << QByteArray("PK\3\4 a zip archive, not a photo at all") << "Bitmap image is not valid." << "n.jpg";
    // The source made room for its converted file in the trash, and comes back.
    QTest::newRow("not JPEG data named w.bmp") << true << "w.bmp" << QByteArray("not a photo") << "JPEG error #53." << QString();
    // clang-format on
  }
  void errorKeepsTheSource() {
    QFETCH(bool, fromJpeg);
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, target);
    const QString from = dir_.filePath(source);
    QVERIFY(WriteFile(from, content));
    const QList<ModalSeen> windows =
        AnswerModals([fromJpeg] { fromJpeg ? Form2->Button1Click() : Form2->Button2Click(); },
                     {Typing(from), PressOk});
    QVERIFY(!windows.first().timedOut);
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[1].text, message);
    QCOMPARE(windows[1].icon, QMessageBox::Critical);
    QVERIFY(!windows[1].busyCursor);
    QCOMPARE(ReadFile(from), content);
    if (!target.isEmpty()) QVERIFY(!QFileInfo::exists(dir_.filePath(target)));
    // Nothing of it is left in the trash.
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("data/Trash/files/") + source)));
    QVERIFY(!QFileInfo::exists(
        dir_.filePath(QStringLiteral("data/Trash/info/") + source + QStringLiteral(".trashinfo"))));
    QVERIFY(Form2->isVisible());
  }

  // A conversion whose result would take its source's place through a link
  // (y.jpg a link to the BMP photo y.bmp, z.bmp one to the JPEG photo
  // z.jpg) is refused: the source stays as it was, in its place.
  void targetThatIsTheSourceIsRefused_data() {
    QTest::addColumn<bool>("fromJpeg");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("link");
    QTest::newRow("link to the BMP as its target") << false << "y.bmp"
                                                   << "y.jpg";
    QTest::newRow("link to the JPEG as its target") << true << "z.jpg"
                                                    << "z.bmp";
  }
  void targetThatIsTheSourceIsRefused() {
    QFETCH(bool, fromJpeg);
    QFETCH(QString, source);
    QFETCH(QString, link);
    const QString file = dir_.filePath(source);
    fromJpeg ? WriteJpeg(file) : WriteBmp(file);
    const QByteArray before = ReadFile(file);
    const QString target = dir_.filePath(link);
    // A symbolic link (QFile::link makes a shortcut file on Windows).
    std::error_code ec;
    std::filesystem::create_symlink(PathOf(ToSystemText(source)), PathOf(ToSystemText(target)), ec);
    if (ec) QSKIP("no symbolic links for this user on this system");
    const QList<ModalSeen> windows =
        AnswerModals([fromJpeg] { fromJpeg ? Form2->Button1Click() : Form2->Button2Click(); },
                     {Typing(file), PressOk});
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[1].text,
             FromSystemText(FormatMessage(msg::kTargetIsSource, {FullPath(ToSystemText(target))})));
    QCOMPARE(windows[1].icon, QMessageBox::Critical);
    QCOMPARE(ReadFile(file), before);
    QVERIFY(QFileInfo(target).isSymLink());
    QVERIFY(Form2->isVisible());
    QFile::remove(target);
  }

  // From the main window: the converter shows modally, closes after a
  // conversion, and the main window's picture is not touched.
  void mainWindowPictureIsNotTouched() {
    Form2->hide();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    const std::vector<uint8_t> before = HeldBytes(*Form1->Image1);
    const QString from = dir_.filePath(QStringLiteral("m.bmp"));
    WriteBmp(from);
    const QList<ModalSeen> windows =
        AnswerModals([] { Form1->Button4Click(); },
                     {[](QWidget* modal) {
                        QCOMPARE(modal, static_cast<QWidget*>(Form2));
                        QTimer::singleShot(0, Form2->Button2, &QPushButton::click);
                      },
                      Typing(from), PressOk});
    QVERIFY(!windows.first().timedOut);
    QCOMPARE(windows.size(), 3);
    QCOMPARE(windows[2].text, QStringLiteral("Aquivo foi Gerado com exiito!"));
    QVERIFY(!Form2->isVisible());
    QVERIFY(QFileInfo::exists(dir_.filePath(QStringLiteral("m.jpg"))));
    QCOMPARE(HeldBytes(*Form1->Image1), before);
  }

 private:
  QTemporaryDir dir_;
};

QTEST_MAIN(ConverterWindowTest)
#include "ConverterWindowTest.moc"
