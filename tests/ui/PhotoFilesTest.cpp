// Opening and saving photos through the real dialogs, typed names included,
// the preview pane, and the program's whole cycle of use: open, code, save,
// open again, code again, and the photo is back byte for byte.

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <cerrno>
#include <optional>

#include "core/JpegPicture.h"
#include "core/Messages.h"
#include "tests/support/JpegEncode.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSystem.h"
#include "tests/support/UiTestSupport.h"
#include "ui/ErrorBox.h"
#include "ui/PictureDialogs.h"
#include "ui/Platform.h"
#include "ui/QtTexts.h"

using namespace vendrola;
using namespace vendrola::test;

namespace {

QFileDialog* AsFileDialog(QWidget* modal) {
  return qobject_cast<QFileDialog*>(modal);
}

// Lets `condition` come true while a dialog is open, without leaving it.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

QModelIndex ListedIndex(QFileDialog* dialog, const QString& name) {
  auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
  QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < model->rowCount(root); ++row) {
    const QModelIndex index = model->index(row, 0, root);
    if (index.data().toString() == name) return index;
  }
  return {};
}

// The 54 bytes of a BMP file's headers for a 24-bit picture of this size,
// and no pixels.
QByteArray BmpHeaderOnly(int32_t width, int32_t height) {
  QByteArray bytes(54, '\0');
  const auto put = [&bytes](int at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, 54, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  return bytes;
}

QByteArray JpegOf(int width, int height) {
  JpegPicture jpeg;
  jpeg.CopyFrom(*SolidPicture(width, height, 0x3060C0));
  return ToByteArray(jpeg.Data());
}

// Qt looks up the user's configuration folder once, as settings are first
// used; it is pointed at an empty folder of the test's own before anything
// runs, so that a settings file written by any dialog of the run shows.
QTemporaryDir& ConfigFolder() {
  static QTemporaryDir folder;
  return folder;
}
const bool kConfigFolderSet = qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder().path()));

// The user's folders (Pictures among them) are looked for in a home of the
// test's own where the system takes the home from HOME; on Windows they are
// the user's known folders.
QTemporaryDir& HomeFolder() {
  static QTemporaryDir folder;
  return folder;
}
const bool kHomeSet = qputenv("HOME", QFile::encodeName(HomeFolder().path()));

}  // namespace

class PhotoFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // As at start-up, before any window: the JPEG kind joins the table.
  void initTestCase() {
    FixJpegDecodedDepth(24);
    sharedHistory_ = ReadSharedDialogHistory();
  }
  // Other Qt programs' dialog history, as the run found it.
  void cleanupTestCase() { WriteSharedDialogHistory(sharedHistory_); }

  void init() {
    QVERIFY(dir_.isValid());
    CreateForms();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // The dialogs start in the test's own folder.
    Form1->OpenPictureDialog1->SetFileName(Path("start.bmp"));
    Form1->SavePictureDialog1->SetFileName(Path("start"));
    photo_ = SolidPicture(30, 20, 0x804020)->SaveToBytes();
    QVERIFY(WriteFile(Path("foto.bmp"), ToByteArray(photo_)));
  }
  void cleanup() {
    DestroyForms();
    // Opening a file makes its folder the current one; the folder goes next.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QVERIFY(!QApplication::overrideCursor());
    for (const QString& name :
         QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      QFileInfo(Path(name)).isDir() ? QDir(Path(name)).removeRecursively()
                                    : QFile::remove(Path(name));
    }
  }

  void dialogsAreSetUpAsTheProgramNeedsThem_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("acceptMode");
    QTest::newRow("open") << "Button1" << "OpenPictureDialog" << "Open" << int(QFileDialog::AcceptOpen);
    QTest::newRow("save") << "Button2" << "SavePictureDialog" << "Save As" << int(QFileDialog::AcceptSave);
    // clang-format on
  }
  void dialogsAreSetUpAsTheProgramNeedsThem() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(int, acceptMode);
    QFileDialog::Options options;
    QString filters, suffix;
    QFileDialog::FileMode mode{};
    int mode2 = -1, maxLength = 0;
    bool pane = false;
    const ModalSeen seen =
        AnswerModal([&] { Form1->findChild<QPushButton*>(button)->click(); },
                    [&](QWidget* modal) {
                      QFileDialog* dialog = AsFileDialog(modal);
                      options = dialog->options();
                      filters = dialog->nameFilters().join(u'|');
                      suffix = dialog->defaultSuffix();
                      mode = dialog->fileMode();
                      mode2 = int(dialog->acceptMode());
                      maxLength = dialog->findChild<QLineEdit*>("fileNameEdit")->maxLength();
                      pane = dialog->findChild<PicturePreviewPane*>() != nullptr;
                      CloseModal(modal);
                    });
    QCOMPARE(seen.objectName, name);
    QCOMPARE(seen.title, title);
    QVERIFY(!seen.busyCursor);
    QCOMPARE(mode2, acceptMode);
    QCOMPARE(filters, QStringLiteral("Bitmaps (*.bmp)"));
    QCOMPARE(suffix, QString());
    QCOMPARE(mode, QFileDialog::AnyFile);  // the file need not exist
    QVERIFY(options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(maxLength, 260);
    QVERIFY(pane);
  }

  // The file list writes sizes and dates as Brazilians do, whatever the
  // environment's language (the tests run again under English), and calls a
  // folder's type "Pasta", a word Qt's translation lacks.
  void fileListSpeaksPortuguese_data() {
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");  // name, size, type, date of change
    QTest::addColumn<QString>("shown");
    QTest::newRow("size") << "grande.bmp" << 1 << "1,69 MiB";
    QTest::newRow("size in bytes") << "pequena.bmp" << 1 << "512 bytes";
    QTest::newRow("size of one byte") << "um.bmp" << 1 << "1 byte";
    QTest::newRow("date") << "grande.bmp" << 3 << "17/12/2026 14:30";
    QTest::newRow("folder's size") << "fotos" << 1 << "";
    QTest::newRow("folder's type") << "fotos" << 2 << "Pasta";
    // clang-format on
  }
  void fileListSpeaksPortuguese() {
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(QString, shown);
    // As at start-up.
    const auto translator = UsePortugueseQtTexts();
    if (!translator && column == 2) {
      QSKIP("Qt's translation qtbase_pt_BR.qm is not installed");
    }
    for (const auto& [file, size] : {std::pair{"grande.bmp", 1774000},
                                     std::pair{"pequena.bmp", 512}, std::pair{"um.bmp", 1}}) {
      QFile made(Path(file));
      QVERIFY(made.open(QIODevice::WriteOnly));
      QVERIFY(made.resize(size));
      QVERIFY(made.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(14, 30)),
                               QFileDevice::FileModificationTime));
    }
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("fotos")));

    QString text = QStringLiteral("(not listed)");
    AnswerModal([] { Form1->Button1->click(); },
                [&](QWidget* modal) {
                  QFileDialog* dialog = AsFileDialog(modal);
                  // The list learns sizes, types and dates on a thread of its own.
                  WaitFor([&] {
                    const QModelIndex index = ListedIndex(dialog, name);
                    if (!index.isValid()) return false;
                    text = index.siblingAtColumn(column).data().toString();
                    return !index.siblingAtColumn(2).data().toString().isEmpty();
                  });
                  CloseModal(modal);
                });
    QCOMPARE(text, shown);
  }

  // The first dialog of a run opens in the current folder, unless the
  // program was started in its own folder (a Start menu shortcut's) or at
  // the root: then in the user's Pictures folder. Its side list holds the
  // user's places that exist and the computer.
  void firstDialogOpensWhereTheUserKeepsPhotos_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("inPictures");
    QTest::newRow("program_folder") << QCoreApplication::applicationDirPath() << true;
    QTest::newRow("root") << QDir::rootPath() << true;
    QTest::newRow("elsewhere") << QString() << false;
  }
  void firstDialogOpensWhereTheUserKeepsPhotos() {
    QFETCH(QString, current);
    QFETCH(bool, inPictures);
    QVERIFY(kHomeSet);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(!pictures.isEmpty());
    QVERIFY(QDir().mkpath(pictures));
    if (current.isEmpty()) current = dir_.path();
    QVERIFY(QDir::setCurrent(current));
    Form1->OpenPictureDialog1->SetFileName(QString());

    QString opened;
    QList<QUrl> side;
    const ModalSeen seen = AnswerModal([] { Form1->Button1Click(); },
                                       [&](QWidget* modal) {
                                         opened = AsFileDialog(modal)->directory().absolutePath();
                                         side = AsFileDialog(modal)->sidebarUrls();
                                         CloseModal(modal);
                                       });
    QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
    QVERIFY2(QFileInfo(opened) == QFileInfo(inPictures ? pictures : current), qPrintable(opened));
    QList<QUrl> places;
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::PicturesLocation, QStandardPaths::DownloadLocation}) {
      const QString folder = QStandardPaths::writableLocation(location);
      if (QFileInfo(folder).isDir() && !places.contains(QUrl::fromLocalFile(folder))) {
        places.append(QUrl::fromLocalFile(folder));
      }
    }
    places.append(QUrl(QStringLiteral("file:")));
    QCOMPARE(side, places);
    QVERIFY(side.contains(QUrl::fromLocalFile(pictures)));
  }

  // A JPEG photo typed into the open dialog shows; saving writes its JPEG
  // data under a ".bmp" name, and coding it finds no bitmap: "Erro !".
  void jpegTypedIntoTheOpenDialogShowsButDoesNotCode() {
    JpegPicture jpeg;
    jpeg.CopyFrom(*SolidPicture(40, 20, 0x2060A0));
    jpeg.SaveJpeg(ToSystemText(Path("praia.jpg")));
    const QByteArray data = ReadFile(Path("praia.jpg"));

    AnswerModal([] { Form1->Button1->click(); }, Typing(QStringLiteral("praia.jpg")));
    QVERIFY(dynamic_cast<JpegPicture*>(Form1->Image1->Picture().GetGraphic()));
    QCOMPARE(Form1->Image1->DrawnRect(), QRect(108, 86, 40, 20));

    AnswerModal([] { Form1->Button2->click(); }, Typing(Path("copia")));
    QCOMPARE(ReadFile(Path("copia.bmp")), data);

    Form1->Edit1->setText(QStringLiteral("123"));
    const ModalSeen seen = AnswerModal([] { Form1->BitBtn1->click(); });
    QCOMPARE(seen.text, QStringLiteral("Erro !"));
    QVERIFY(Form1->Image1->DrawnRect().isEmpty());
  }

  void openTypedNameAndRememberIt() {
    const ModalSeen seen =
        AnswerModal([] { Form1->Button1->click(); }, Typing(QStringLiteral("foto.bmp")));
    QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
    QVERIFY(seen.unexpected.isEmpty());
    QVERIFY(!seen.timedOut);
    QCOMPARE(HeldBytes(*Form1->Image1), photo_);
    QCOMPARE(Form1->OpenPictureDialog1->FileName(), Path("foto.bmp"));
    QCOMPARE(QDir::currentPath(), QDir(dir_.path()).canonicalPath());

    // Pre-filled the next time, and shown in the preview pane.
    QStringList preFilled;
    QString previewLabel;
    AnswerModal([] { Form1->Button1->click(); },
                [&](QWidget* modal) {
                  preFilled = AsFileDialog(modal)->selectedFiles();
                  previewLabel = modal->findChild<QLabel*>("PictureLabel")->text();
                  CloseModal(modal);
                });
    QCOMPARE(preFilled, QStringList{Path("foto.bmp")});
    QCOMPARE(previewLabel, QStringLiteral(" (30x20)"));
  }

  void cancelChangesNothing_data() {
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::newRow("open") << "Button1";
    QTest::newRow("save") << "Button2";
    // clang-format on
  }
  void cancelChangesNothing() {
    QFETCH(QString, button);
    const std::vector<uint8_t> logo = HeldBytes(*Form1->Image1);
    const QStringList files = QDir(dir_.path()).entryList(QDir::Files);
    const ModalSeen seen = AnswerModal([&] { Form1->findChild<QPushButton*>(button)->click(); },
                                       [](QWidget* modal) {
                                         auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
                                         edit->setText(QStringLiteral("outro.bmp"));
                                         QTest::keyClick(edit, Qt::Key_Escape);
                                       });
    QVERIFY(!seen.timedOut);
    QVERIFY(seen.unexpected.isEmpty());
    QCOMPARE(HeldBytes(*Form1->Image1), logo);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), files);
    QCOMPARE(Form1->OpenPictureDialog1->FileName(), Path("start.bmp"));
    QCOMPARE(Form1->SavePictureDialog1->FileName(), Path("start"));
  }

  void failedOpenKeepsThePicture_data() {
    // clang-format off
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const auto cannotOpen = [](const QString& file, bool folderMissing) {
      return QString::fromStdString(ErrorBoxText(FormatMessage(msg::kCannotOpenFile,
          {ToSystemText(QDir::toNativeSeparators(file)), vendrola::test::MissingFileText(folderMissing)})));
    };
    QTest::newRow("missing file") << "nada.bmp" << cannotOpen(Path("nada.bmp"), false);
    QTest::newRow("missing folder") << "pasta/nada.bmp" << cannotOpen(Path("pasta/nada.bmp"), true);
    QTest::newRow("unknown extension") << "foto.xyz" << "Unknown picture file extension (.xyz)";
    QTest::newRow("no extension") << "foto" << "Unknown picture file extension (.)";
    QTest::newRow("not a bitmap") << "texto.bmp" << "Bitmap image is not valid.";
    // clang-format on
  }
  void failedOpenKeepsThePicture() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QVERIFY(WriteFile(Path("texto.bmp"), "just some words, no picture"));
    const std::vector<uint8_t> logo = HeldBytes(*Form1->Image1);
    const QList<ModalSeen> seen =
        AnswerModals([] { Form1->Button1->click(); }, {Typing(typed), PressOk});
    QCOMPARE(seen.size(), 2);
    QVERIFY(!seen[0].timedOut);
    QCOMPARE(seen[1].objectName, QStringLiteral("ErrorBox"));
    QCOMPARE(seen[1].text, message);
    QCOMPARE(seen[1].icon, QMessageBox::Critical);
    QVERIFY(!seen[1].busyCursor);
    QCOMPARE(HeldBytes(*Form1->Image1), logo);
    QCOMPARE(Form1->OpenPictureDialog1->FileName(), Path(typed));
  }

  // A JPEG photo that the memory cannot hold is decoded as it opens, so
  // that it gives the out-of-memory message as a BMP photo does, and the old
  // picture stays: one over the program's cap, and a progressive one of
  // 20000 x 20000 pixels where the address space ends as "ulimit -v
  // 2200000" would end it for the program (a gigabyte beyond what it uses).
  void jpegThatMemoryCannotHoldKeepsThePicture_data() {
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<bool>("limited");
    QTest::newRow("over the cap") << ToByteArray(test::SparseJpeg(28000, 28000, 3, 1)) << false;
    QTest::newRow("progressive 20000 x 20000 in little memory")
        << ToByteArray(test::SparseJpeg(20000, 20000, 3, 2)) << true;
  }
  void jpegThatMemoryCannotHoldKeepsThePicture() {
    QFETCH(QByteArray, photo);
    QFETCH(bool, limited);
    if (limited && !test::NoAddressSpaceLimit().empty()) {
      QSKIP(test::NoAddressSpaceLimit().c_str());
    }
    QVERIFY(WriteFile(Path("grande.jpg"), photo));
    const std::vector<uint8_t> logo = HeldBytes(*Form1->Image1);
    std::optional<test::AddressSpaceHeadroom> headroom;
    if (limited) headroom.emplace(uint64_t{1} << 30);
    const QList<ModalSeen> seen = AnswerModals([] { Form1->Button1->click(); },
                                               {Typing(QStringLiteral("grande.jpg")), PressOk});
    headroom.reset();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[1].objectName, QStringLiteral("ErrorBox"));
    QCOMPARE(seen[1].text, FromSystemText(ErrorBoxText(SystemErrorMessage(ENOMEM))));
    QCOMPARE(HeldBytes(*Form1->Image1), logo);
    QVERIFY(Form1->Image1->DrawnRect().isValid());
  }

  void saveAppendsBmpAlways_data() {
    // clang-format off
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain name") << "nova" << "nova.bmp";
    QTest::newRow("name ending in .bmp") << "nova.bmp" << "nova.bmp.bmp";
    QTest::newRow("name of an existing bitmap") << "foto.bmp" << "foto.bmp.bmp";
    QTest::newRow("existing target, no question") << "velha" << "velha.bmp";
    // clang-format on
  }
  void saveAppendsBmpAlways() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QVERIFY(WriteFile(Path("velha.bmp"), "old contents"));
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
    const ModalSeen seen = AnswerModal([] { Form1->Button2->click(); }, Typing(typed));
    QVERIFY(!seen.timedOut);
    QVERIFY2(seen.unexpected.isEmpty(), qPrintable(seen.unexpected.join(u',')));
    QCOMPARE(ToByteArray(HeldBytes(*Form1->Image1)), ReadFile(Path(written)));
    QStringList expected = before;
    if (!expected.contains(written)) expected << written;
    expected.sort();
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files, QDir::Name), expected);
    QCOMPARE(ReadFile(Path("foto.bmp")), ToByteArray(photo_));
    QCOMPARE(Form1->SavePictureDialog1->FileName(), Path(typed));
  }

  void failedSaveNamesTheTarget() {
    const QList<ModalSeen> seen = AnswerModals([] { Form1->Button2->click(); },
                                               {Typing(QStringLiteral("pasta/foto")), PressOk});
    QCOMPARE(seen.size(), 2);
    // The message names the path as the system writes it.
    QCOMPARE(
        seen[1].text,
        QString::fromStdString(ErrorBoxText(FormatMessage(
            msg::kCannotCreateFile, {ToSystemText(QDir::toNativeSeparators(Path("pasta/foto.bmp"))),
                                     vendrola::test::MissingFileText(true)}))));
    QVERIFY(!seen[1].busyCursor);
  }

  // The program's reason to exist, through its windows: open a photo, code
  // it, save it, open the saved file, code it with the same password, save
  // it, and the file is the original again, byte for byte.
  void fullCycleRestoresTheFile_data() {
    // clang-format off
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("password");
    for (const char* name :
         {"rgb24.bmp", "pal8.bmp", "pal8topdown.bmp", "pal1.bmp", "rgb16-565.bmp", "rgb32bf.bmp"}) {
      QTest::newRow(name) << QStringLiteral(VENDROLA_TESTDATA "/bmpsuite/g/") + QLatin1String(name) << "20240611";
    }
    QTest::newRow("our own fixture, password with leading zeros") << QString() << "000731";
    // clang-format on
  }
  void fullCycleRestoresTheFile() {
    QFETCH(QString, original);
    QFETCH(QString, password);
    if (original.isEmpty()) original = Path("foto.bmp");
    const QByteArray originalBytes = ReadFile(original);
    QVERIFY(!originalBytes.isEmpty());

    const auto open = [](const QString& name) {
      const ModalSeen seen = AnswerModal([] { Form1->Button1->click(); }, Typing(name));
      QVERIFY(!seen.timedOut);
      QVERIFY2(seen.unexpected.isEmpty(), qPrintable(seen.unexpected.join(u',')));
    };
    const auto code = [&password](bool byEnter) {
      Form1->Edit1->setFocus();
      QTest::keyClicks(Form1->Edit1, password);
      if (byEnter) {
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
      } else {
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
      }
      QCOMPARE(Form1->Edit1->text(), QString());
    };
    const auto save = [](const QString& name) {
      const ModalSeen seen = AnswerModal([] { Form1->Button2->click(); }, Typing(name));
      QVERIFY(!seen.timedOut);
      QVERIFY2(seen.unexpected.isEmpty(), qPrintable(seen.unexpected.join(u',')));
    };

    open(original);
    code(false);
    save(QStringLiteral("codificada"));
    QVERIFY(ReadFile(Path("codificada.bmp")) != originalBytes);
    QCOMPARE(ReadFile(Path("codificada.bmp")).size(), originalBytes.size());

    Form1->Image1->Picture().SetGraphic(nullptr);
    open(Path("codificada.bmp"));
    code(true);
    save(QStringLiteral("restaurada"));
    QCOMPARE(ReadFile(Path("restaurada.bmp")), originalBytes);
  }

  // A full path typed through a folder that is selected in the list must
  // open the typed file, not the folder.
  // A full path typed through folders must open the typed file. As the name
  // grows, the file dialog selects the folders it names in its list, and
  // without care one of them stays selected and Enter opens that folder
  // instead (one-letter folder names show it every time).
  void typedFullPathOpensTheFile_data() {
    // clang-format off
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::newRow("through a folder of the start folder") << "start.bmp" << "g/pic.bmp";
    QTest::newRow("through folders elsewhere") << "a/start.bmp" << "b/c/d/e/f/pic.bmp";
    // clang-format on
  }
  void typedFullPathOpensTheFile() {
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QVERIFY(QDir(dir_.path()).mkpath(QFileInfo(Path(start)).dir().path()));
    QVERIFY(QDir(dir_.path()).mkpath(QFileInfo(Path(typed)).dir().path()));
    const auto inside = SolidPicture(12, 9, 0x00A0FF)->SaveToBytes();
    QVERIFY(WriteFile(Path(typed), ToByteArray(inside)));
    Form1->OpenPictureDialog1->SetFileName(Path(start));
    const ModalSeen seen = AnswerModal([] { Form1->Button1->click(); }, Typing(Path(typed)));
    QVERIFY(!seen.timedOut);
    QVERIFY2(seen.unexpected.isEmpty(), qPrintable(seen.unexpected.join(u',')));
    QCOMPARE(HeldBytes(*Form1->Image1), inside);
    QCOMPARE(Form1->OpenPictureDialog1->FileName(), Path(typed));
  }

  void previewStaysCheap_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("largestShownWidth");  // 0: nothing shown
    // clang-format off
    QTest::newRow("small bmp whole")      << "foto.bmp"   << QByteArray()                     << " (30x20)"     << 30;
    QTest::newRow("jpeg decoded reduced") << "grande.jpg" << JpegOf(2400, 1600)               << " (2400x1600)" << 1200;
    QTest::newRow("jpeg bomb refused")    << "bomba.jpg"  << ToByteArray(test::SparseJpeg(28000, 28000, 3, 1)) << "Picture:" << 0;
    QTest::newRow("bmp over the limit")   << "enorme.bmp" << BmpHeaderOnly(20000, -20000)     << "Picture:"     << 0;
    QTest::newRow("bmp just over")        << "limite.bmp" << BmpHeaderOnly(16384, 2731)       << "Picture:"     << 0;
    // clang-format on
  }
  // A large picture is shown from a reduced copy or not at all; the pane
  // never decodes a hostile one.
  void previewStaysCheap() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, label);
    QFETCH(int, largestShownWidth);
    if (!bytes.isEmpty()) QVERIFY(WriteFile(Path(name), bytes));
    PicturePreviewPane pane;
    pane.ShowFile(Path(name));
    QCOMPARE(pane.findChild<QLabel*>("PictureLabel")->text(), label);
    QCOMPARE(pane.findChild<QToolButton*>("PreviewButton")->isEnabled(), largestShownWidth > 0);
    auto* image = pane.findChild<PictureView*>("PreviewImage");
    const auto* shown = dynamic_cast<const BitmapPicture*>(image->Picture().GetGraphic());
    if (largestShownWidth == 0) {
      QVERIFY(!shown);
      QCOMPARE(image->NoneText(), QStringLiteral("(None)"));
    } else {
      QVERIFY(shown);
      QVERIFY(shown->Width() > 0 && shown->Width() <= largestShownWidth);
    }
  }

  // The dialogs write no settings file: after opening, saving and
  // converting, the configuration folder is still empty.
  void dialogsWriteNoSettingsFile() {
    QVERIFY(kConfigFolderSet);
    QVERIFY(ConfigFolder().isValid());
    QVERIFY(
        AnswerModal([] { Form1->Button1Click(); }, Typing(Path("foto.bmp"))).unexpected.isEmpty());
    QVERIFY(AnswerModal([] { Form1->Button2Click(); }, Typing(Path("salva"))).unexpected.isEmpty());
    QVERIFY(QFileInfo::exists(Path("salva.bmp")));
    QCOMPARE(AnswerModal([] { Form2->Button1Click(); }, CloseModal).className,
             QStringLiteral("QFileDialog"));

    const QStringList left = QDir(ConfigFolder().path())
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u',')));
    // Nor where the system shares the history (the registry, on Windows):
    // what other Qt programs' dialogs left there is as the run found it, and
    // nothing of ours is added.
    QVERIFY(ReadSharedDialogHistory() == sharedHistory_);
  }

  // Nor do they read one: a folder history that Qt's dialog left in the
  // configuration folder at an earlier run (on Windows, in the registry) is
  // not offered, and stays as it was.
  void dialogsReadNoSettingsFile() {
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("lembrada")));
    const QString remembered = QUrl::fromLocalFile(Path("lembrada")).toString();
    const QString settingsFile = ConfigFolder().filePath(QStringLiteral("QtProject.conf"));
    // As Qt's dialog writes it; it takes the history only with the width of
    // its side bar beside it.
    const QByteArray settings = "[FileDialog]\nhistory=" + remembered.toUtf8() +
                                "\nlastVisited=" + remembered.toUtf8() + "\nsidebarWidth=90\n";
    QVERIFY(WriteFile(settingsFile, settings));
    // As another Qt program's dialog leaves it where the system shares it.
    DialogHistory others;
    if (SharesDialogHistory()) {
      others.present = true;
      others.group = {{QStringLiteral("history"), QStringList{remembered}},
                      {QStringLiteral("lastVisited"), remembered},
                      {QStringLiteral("sidebarWidth"), 90}};
      others.oldState = QByteArray("the state of another program's dialog");
      WriteSharedDialogHistory(others);
    }

    QStringList history = {QStringLiteral("not read")};
    const ModalSeen seen = AnswerModal([] { Form1->Button1Click(); },
                                       [&](QWidget* modal) {
                                         history = AsFileDialog(modal)->history();
                                         CloseModal(modal);
                                       });
    QFile::remove(settingsFile);
    QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
    QVERIFY2(!history.contains(Path("lembrada")), qPrintable(history.join(u',')));
    QVERIFY(!history.contains(QStringLiteral("not read")));
    // The other programs' values are back as they were, and nothing of ours.
    const DialogHistory after = ReadSharedDialogHistory();
    WriteSharedDialogHistory(sharedHistory_);
    QCOMPARE(after.group, others.group);
    QCOMPARE(after.oldState, others.oldState);
  }

  void previewPaneShowsTheSelectedPicture() {
    QVERIFY(WriteFile(Path("texto.bmp"), "just some words, no picture"));
    QString goodLabel, badLabel, badNone;
    bool goodEnabled = false, badEnabled = true, goodShown = false;
    QString previewTitle;
    QSize previewSize, previewMinimum, previewMaximum;
    bool previewShown = false;

    const auto select = [](QFileDialog* dialog, const QString& name) {
      auto* list = dialog->findChild<QListView*>("listView");
      WaitFor([&] { return ListedIndex(dialog, name).isValid(); });
      list->setCurrentIndex(ListedIndex(dialog, name));
    };
    const QList<ModalSeen> seen = AnswerModals(
        [] { Form1->Button1->click(); },
        {[&](QWidget* modal) {
           QFileDialog* dialog = AsFileDialog(modal);
           auto* label = dialog->findChild<QLabel*>("PictureLabel");
           auto* button = dialog->findChild<QToolButton*>("PreviewButton");
           auto* image = dialog->findChild<PictureView*>("PreviewImage");
           select(dialog, "texto.bmp");
           badLabel = label->text();
           badEnabled = button->isEnabled();
           badNone = image->DrawnRect().isEmpty() ? image->NoneText() : QStringLiteral("a picture");
           select(dialog, "foto.bmp");
           goodLabel = label->text();
           goodEnabled = button->isEnabled();
           goodShown = image->DrawnRect().size() == QSize(30, 20);
           QTimer::singleShot(0, button, &QToolButton::click);
         },
         [&](QWidget* preview) {
           previewTitle = preview->windowTitle();
           previewSize = preview->size();
           previewMinimum = preview->minimumSize();
           previewMaximum = preview->maximumSize();
           auto* image = preview->findChild<PictureView*>("PreviewImage");
           previewShown = image && HeldBytes(*image) == photo_;
           QWidget* dialog = preview->parentWidget();
           QTest::keyClick(preview, Qt::Key_Escape);
           QTimer::singleShot(0, dialog, [dialog] { CloseModal(dialog); });
         }});
    QCOMPARE(seen.size(), 2);
    QVERIFY(!seen[0].timedOut);
    QVERIFY2(seen[0].unexpected.isEmpty(), qPrintable(seen[0].unexpected.join(u',')));
    QCOMPARE(badLabel, QStringLiteral("Picture:"));
    QVERIFY(!badEnabled);
    QCOMPARE(badNone, QStringLiteral("(None)"));
    QCOMPARE(goodLabel, QStringLiteral(" (30x20)"));
    QVERIFY(goodEnabled);
    QVERIFY(goodShown);
    QCOMPARE(previewTitle, QStringLiteral("Preview"));
    QVERIFY(previewShown);
    QVERIFY(previewMinimum != previewMaximum);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QVERIFY(previewSize.width() <= screen.width() * 3 / 4 &&
            previewSize.height() <= screen.height() * 3 / 4);
    QCOMPARE(HeldBytes(*Form1->Image1).size(), size_t{579198});  // the logo: nothing was opened
  }

 private:
  // Always inside the test's folder, whatever `name` looks like: the tests
  // write files, and must never write anywhere else.
  QString Path(const QString& name) const { return dir_.path() + u'/' + name; }

  QTemporaryDir dir_;
  DialogHistory sharedHistory_;
  std::vector<uint8_t> photo_;
};

QTEST_MAIN(PhotoFilesTest)
#include "PhotoFilesTest.moc"
