// The windows' work on a 24-megapixel photo against the core's own calls for
// the same work, in one run, on Qt's offscreen platform. Each Window line
// gets the column vs_core: its time over its Core counterpart's.
//
// Open: from Enter in the open dialog to the photo painted in the main
//   window, against the companion's coding of the same file (read, code,
//   write and flush, CodeBmpStreaming). Goal: vs_core at most 1.5.
// OpenJpeg: the same for the photo as a JPEG file, against opening it and
//   decoding it for showing. Goal: under half a second, as the window does
//   not repaint while it decodes.
// Code: the coding command with a password, from the click to the coded
//   photo painted, against coding the picture in memory (CodeImage).
//   Goal: under 100 ms.
// Save: from Enter in the save dialog to the command's end, against saving
//   the picture (SaveBmp).
// JpgToBmp, BmpToJpg: the converter window, from Enter in its open dialog
//   to its message of success, against the core's JpgToBmp and BmpToJpg.
//   Goal: vs_core at most 1.2.
//
// The dialogs are answered as the window tests answer them, by typing the
// file's name; that typing, and putting the sources back that a conversion
// moved to the trash, are outside the times.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/RatioReporter.h"
#include "core/BitmapPicture.h"
#include "core/Coder.h"
#include "core/Converter.h"
#include "core/JpegPicture.h"
#include "core/PictureHolder.h"
#include "core/StreamCoding.h"
#include "tests/support/TestPhotos.h"
#include "tests/support/UiTestSupport.h"
#include "ui/PictureDialogs.h"

namespace vendrola {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr uint32_t kPassword = 1234;
constexpr int kAnswerTimeoutMs = 120000;

// The folder of the run: the photo as a BMP and a JPEG file, and the home
// and data folders, so that the conversions' trash is in it too.
class Folder {
 public:
  Folder() {
    qputenv("HOME", QFile::encodeName(dir_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Path("data")));
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    const BitmapPicture photo = test::MakePhoto(kWidth, kHeight);
    bmp_ = test::ToByteArray(photo.SaveToBytes());
    JpegPicture jpeg;
    jpeg.SetJpegQuality(100);
    jpeg.CopyFrom(photo);
    jpeg_ = test::ToByteArray(jpeg.Data());
    test::WriteFile(Path("photo.bmp"), bmp_);
    test::WriteFile(Path("photo.jpg"), jpeg_);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // A conversion's source, written afresh, without the target of its
  // last conversion or anything in the trash.
  QString FreshSource(const QString& name, const QString& target) const {
    QFile::remove(Path(target));
    QDir(Path("data/Trash")).removeRecursively();
    const QByteArray& bytes = name.endsWith(QStringLiteral(".jpg")) ? jpeg_ : bmp_;
    if (ReadFileSize(Path(name)) != bytes.size()) test::WriteFile(Path(name), bytes);
    return Path(name);
  }
  size_t JpegBytes() const { return static_cast<size_t>(jpeg_.size()); }

 private:
  static qint64 ReadFileSize(const QString& name) {
    const QFileInfo info(name);
    return info.exists() ? info.size() : -1;
  }
  QTemporaryDir dir_;
  QByteArray bmp_;
  QByteArray jpeg_;
};

Folder* files = nullptr;

// Seconds since Start, for manual timing.
class Stopwatch {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Types the name and starts the clock just before Enter.
std::function<void(QWidget*)> TypingAndTiming(const QString& name, Stopwatch& clock) {
  return [name, &clock](QWidget* modal) {
    auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
    clock.Start();
    QTest::keyClick(edit, Qt::Key_Return);
  };
}

// Notes the first time `objectName`'s widget is painted (or, for a window,
// shown) once armed, with the clock's reading then.
class Watch : public QObject {
 public:
  Watch(QObject* watched, QEvent::Type type, const Stopwatch& clock)
      : watched_(watched), type_(type), clock_(clock) {
    qApp->installEventFilter(this);
  }
  ~Watch() override { qApp->removeEventFilter(this); }
  void Arm(const std::function<bool()>& ready = [] { return true; }) {
    ready_ = ready;
    seconds_ = -1;
  }
  bool Seen() const { return seconds_ >= 0; }
  double Seconds() const { return seconds_; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (ready_ && seconds_ < 0 && event->type() == type_ && Matches(object) && ready_()) {
      // Seen before the widget handles it: the handling is timed by
      // letting it run first.
      ready_ = nullptr;
      object->event(event);
      seconds_ = clock_.Seconds();
      return true;
    }
    return false;
  }

 private:
  bool Matches(QObject* object) const {
    if (watched_) return object == watched_;
    return object->objectName() == QStringLiteral("SimpleMessageDialog");
  }
  QObject* watched_;
  QEvent::Type type_;
  const Stopwatch& clock_;
  std::function<bool()> ready_;
  double seconds_ = -1;
};

bool AllAnswered(const QList<test::ModalSeen>& seen, benchmark::State& state) {
  const test::ModalSeen& first = seen.first();
  if (first.timedOut || !first.unexpected.isEmpty() || !test::UnansweredErrorBoxes().isEmpty()) {
    const QString what = (first.unexpected + test::UnansweredErrorBoxes()).join(u',');
    state.SkipWithError(
        ("a dialog went unanswered: " + what + " " + seen.last().text).toStdString().c_str());
    return false;
  }
  return true;
}

// ---- opening the photo and painting it ------------------------------------

void CoreOpen(benchmark::State& state) {
  const std::string source = ToSystemText(files->Path("photo.bmp"));
  const std::string target = ToSystemText(files->Path("coded.bmp"));
  for (auto _ : state) benchmark::DoNotOptimize(CodeBmpStreaming(source, target, kPassword));
}

void WindowOpenFile(benchmark::State& state, const QString& name) {
  Stopwatch clock;
  Watch painted(Form1->Image1, QEvent::Paint, clock);
  const QString source = files->Path(name);
  for (auto _ : state) {
    Form1->Image1->Picture().SetGraphic(nullptr);
    QApplication::processEvents();
    painted.Arm([] { return Form1->Image1->Picture().GetGraphic() != nullptr; });
    const auto seen = test::AnswerModals([] { Form1->Button1Click(); },
                                         {TypingAndTiming(source, clock)}, kAnswerTimeoutMs);
    while (!painted.Seen() && clock.Seconds() < 60) QApplication::processEvents();
    if (!AllAnswered(seen, state)) break;
    state.SetIterationTime(painted.Seconds());
  }
}

void WindowOpen(benchmark::State& state) {
  WindowOpenFile(state, QStringLiteral("photo.bmp"));
}

// The JPEG photo: opened and decoded for showing.
void CoreOpenJpeg(benchmark::State& state) {
  const std::string source = ToSystemText(files->Path("photo.jpg"));
  for (auto _ : state) {
    PictureHolder holder;
    holder.OpenPicture(source);
    BitmapPicture decoded;
    benchmark::DoNotOptimize(holder.GetGraphic()->ShowAs(decoded));
  }
}

void WindowOpenJpeg(benchmark::State& state) {
  WindowOpenFile(state, QStringLiteral("photo.jpg"));
}

// ---- coding the photo in the window ------------------------------------------

void CoreCode(benchmark::State& state) {
  BitmapPicture picture;
  picture.OpenBmp(ToSystemText(files->Path("photo.bmp")));
  for (auto _ : state) CodeImage(picture, std::to_string(kPassword), CodingSeed);
}

void WindowCode(benchmark::State& state) {
  Form1->Image1->Picture().OpenPicture(ToSystemText(files->Path("photo.bmp")));
  QApplication::processEvents();
  for (auto _ : state) {
    Form1->Edit1->setText(QString::number(kPassword));
    Form1->BitBtn1Click();
  }
}

// ---- saving the photo ----------------------------------------------------------

void CoreSave(benchmark::State& state) {
  BitmapPicture picture;
  picture.OpenBmp(ToSystemText(files->Path("photo.bmp")));
  const std::string target = ToSystemText(files->Path("core-saved.bmp"));
  for (auto _ : state) picture.SaveBmp(target);
}

void WindowSave(benchmark::State& state) {
  Form1->Image1->Picture().OpenPicture(ToSystemText(files->Path("photo.bmp")));
  Stopwatch clock;
  const QString target = files->Path("saved");
  for (auto _ : state) {
    const auto seen = test::AnswerModals([] { Form1->Button2Click(); },
                                         {TypingAndTiming(target, clock)}, kAnswerTimeoutMs);
    const double seconds = clock.Seconds();
    if (!AllAnswered(seen, state)) break;
    state.SetIterationTime(seconds);
  }
}

// ---- the converter window ----------------------------------------------------------

void CoreConversion(benchmark::State& state, const QString& source, const QString& target,
                    std::string (*convert)(const std::string&)) {
  for (auto _ : state) {
    const std::string name = ToSystemText(files->FreshSource(source, target));
    Stopwatch clock;
    clock.Start();
    convert(name);
    state.SetIterationTime(clock.Seconds());
  }
}

void WindowConversion(benchmark::State& state, const QString& source, const QString& target,
                      void (TForm2::*click)()) {
  Stopwatch clock;
  Watch message(nullptr, QEvent::Show, clock);
  for (auto _ : state) {
    const QString name = files->FreshSource(source, target);
    message.Arm();
    const auto seen =
        test::AnswerModals([click] { (Form2->*click)(); },
                           {TypingAndTiming(name, clock), test::PressOk}, kAnswerTimeoutMs);
    if (!AllAnswered(seen, state)) break;
    if (seen.size() < 2 || seen[1].text != QStringLiteral("Aquivo foi Gerado com exiito!") ||
        !message.Seen()) {
      state.SkipWithError("the conversion did not report its success");
      break;
    }
    state.SetIterationTime(message.Seconds());
  }
}

void CoreJpgToBmp(benchmark::State& state) {
  CoreConversion(state, QStringLiteral("tobmp/photo.jpg"), QStringLiteral("tobmp/photo.bmp"),
                 &JpgToBmp);
}
void WindowJpgToBmp(benchmark::State& state) {
  WindowConversion(state, QStringLiteral("tobmp/photo.jpg"), QStringLiteral("tobmp/photo.bmp"),
                   &TForm2::Button1Click);
}
void CoreBmpToJpg(benchmark::State& state) {
  CoreConversion(state, QStringLiteral("tojpg/photo.bmp"), QStringLiteral("tojpg/photo.jpg"),
                 &BmpToJpg);
}
void WindowBmpToJpg(benchmark::State& state) {
  WindowConversion(state, QStringLiteral("tojpg/photo.bmp"), QStringLiteral("tojpg/photo.jpg"),
                   &TForm2::Button2Click);
}

// Timed by hand where a dialog is answered, by the wall clock otherwise.
#define VENDROLA_TIMED_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0)
#define VENDROLA_CLOCKED_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

VENDROLA_CLOCKED_BENCH(CoreOpen);
VENDROLA_TIMED_BENCH(WindowOpen);
VENDROLA_CLOCKED_BENCH(CoreOpenJpeg);
VENDROLA_TIMED_BENCH(WindowOpenJpeg);
VENDROLA_CLOCKED_BENCH(CoreCode);
VENDROLA_CLOCKED_BENCH(WindowCode);
VENDROLA_CLOCKED_BENCH(CoreSave);
VENDROLA_TIMED_BENCH(WindowSave);
VENDROLA_TIMED_BENCH(CoreJpgToBmp);
VENDROLA_TIMED_BENCH(WindowJpgToBmp);
VENDROLA_TIMED_BENCH(CoreBmpToJpg);
VENDROLA_TIMED_BENCH(WindowBmpToJpg);

}  // namespace
}  // namespace vendrola

int main(int argc, char** argv) {
  // The offscreen platform's notes on what it cannot do would bury the table.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (!text.startsWith(QStringLiteral("This plugin does not support")))
      std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QApplication app(argc, argv);
  vendrola::Folder folder;
  vendrola::files = &folder;
  QDir(folder.Path(QString())).mkpath(QStringLiteral("tobmp"));
  QDir(folder.Path(QString())).mkpath(QStringLiteral("tojpg"));
  std::printf(
      "Photo %d x %d: BMP file %d bytes, JPEG file (quality 100) %zu bytes\n"
      "Goals: WindowOpen vs_core <= 1.5; WindowOpenJpeg under 500 ms; WindowCode under 100 ms; "
      "WindowJpgToBmp and WindowBmpToJpg vs_core <= 1.2\n",
      vendrola::kWidth, vendrola::kHeight,
      static_cast<int>(QFileInfo(folder.Path(QStringLiteral("photo.bmp"))).size()),
      folder.JpegBytes());
  vendrola::test::CreateForms();
  vendrola::bench::RatioReporter reporter("Core", "Window", "vs_core", false);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  vendrola::test::DestroyForms();
  return 0;
}
