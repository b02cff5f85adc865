// The converter window: its layout, and converting JPEG to BMP and back
// through the real file dialog, with the source giving way to the result.

#include <filesystem>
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

}  // namespace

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

    const QList<ModalSeen> windows =
        AnswerModals([fromJpeg] { fromJpeg ? Form2->Button1Click() : Form2->Button2Click(); },
                     {Typing(from), PressOk});
    QVERIFY(!windows.first().timedOut);
    QVERIFY2(windows.first().unexpected.isEmpty(),
             qPrintable(windows.first().unexpected.join(",")));
    QCOMPARE(windows[1].text, QStringLiteral("Aquivo foi Gerado com exiito!"));
    QCOMPARE(windows[1].title, QStringLiteral("Vendrola"));
    QVERIFY(!windows[1].busyCursor);

    // The source left its folder for the trash, whole, where there is one
    // to look into (Windows keeps its Recycle Bin to itself).
    QVERIFY(!QFileInfo::exists(from));
    if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows) {
      const QString trashed = dir_.filePath(QStringLiteral("data/Trash/files/") + source);
      QVERIFY2(QFileInfo::exists(trashed), qPrintable(trashed));
      QVERIFY(QFile::remove(trashed));
    }
    const QByteArray converted = ReadFile(to);
    if (fromJpeg) {
      BitmapPicture bitmap;
      bitmap.OpenBmp(ToSystemText(to));
      QCOMPARE(bitmap.Width(), 16);
      QCOMPARE(int(bitmap.Header().bitCount), 24);
    } else {
      QVERIFY(converted.startsWith("\xFF\xD8"));
    }
    QVERIFY(!Form2->isVisible());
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
    QVERIFY(!QFileInfo::exists(dir_.filePath(target)));
    QVERIFY(Form2->isVisible());
  }

  // A conversion whose result would take its source's place (a JPEG photo
  // named x.bmp; y.jpg a link to the BMP photo y.bmp) is refused: the
  // source stays as it was, in its place.
  void targetThatIsTheSourceIsRefused_data() {
    QTest::addColumn<bool>("fromJpeg");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("link");
    QTest::newRow("JPEG named as its target") << true << "x.bmp" << QString();
    QTest::newRow("link to the BMP as its target") << false << "y.bmp"
                                                   << "y.jpg";
  }
  void targetThatIsTheSourceIsRefused() {
    QFETCH(bool, fromJpeg);
    QFETCH(QString, source);
    QFETCH(QString, link);
    const QString file = dir_.filePath(source);
    fromJpeg ? WriteJpeg(file) : WriteBmp(file);
    const QByteArray before = ReadFile(file);
    QString target = file;
    if (!link.isEmpty()) {
      target = dir_.filePath(link);
      // A symbolic link (QFile::link makes a shortcut file on Windows).
      std::error_code ec;
      std::filesystem::create_symlink(PathOf(ToSystemText(source)), PathOf(ToSystemText(target)),
                                      ec);
      if (ec) QSKIP("no symbolic links for this user on this system");
    }
    const QList<ModalSeen> windows =
        AnswerModals([fromJpeg] { fromJpeg ? Form2->Button1Click() : Form2->Button2Click(); },
                     {Typing(file), PressOk});
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[1].text,
             FromSystemText(FormatMessage(msg::kTargetIsSource, {FullPath(ToSystemText(target))})));
    QCOMPARE(windows[1].icon, QMessageBox::Critical);
    QCOMPARE(ReadFile(file), before);
    QVERIFY(Form2->isVisible());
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
