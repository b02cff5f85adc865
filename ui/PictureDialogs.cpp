#include "ui/PictureDialogs.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "core/Thumbnails.h"
#include "ui/PictureView.h"
#include "ui/Platform.h"
#include "ui/QtTexts.h"

namespace vendrola {
namespace {

// The longest name the file-name field takes.
constexpr int kMaxFileNameLength = 260;
// Room around the picture in the preview window.
constexpr int kPreviewBorder = 6;

// As a typed name grows, the dialog selects in its list each folder the name
// passes through, and the selection wins over the typed text: without
// clearing it, Enter on a full path can open one of those folders instead of
// the file (or find the accept button disabled). On Windows a path rooted
// without a drive ("/fotos/a.bmp") can leave a folder selected that no later
// keystroke deselects. The selection is cleared after the dialog's own
// handler of each change, which is connected first and so runs first.
void KeepTypedPathsFromSelectedFolders(QFileDialog& dialog) {
  auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!nameEdit) return;
  nameEdit->setMaxLength(kMaxFileNameLength);
  QObject::connect(nameEdit, &QLineEdit::textChanged, &dialog, [&dialog](const QString& text) {
    if (!text.contains(u'/') && !text.contains(QDir::separator())) return;
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
      if (view->selectionModel()) view->selectionModel()->clearSelection();
    }
  });
}

// The least box a pane's reduced JPEG picture is made for, so that it still
// looks right when the dialog grows.
constexpr int kPaneMinimumBox = 256;

// What the preview shows of a file in a box of `box` device pixels; no
// graphic when the file is no picture or too large to preview. Errors are
// the caller's to ignore.
PreviewPicture LoadForPreview(const QString& fileName, QSize box) {
  return DecodePreview(ToSystemText(fileName), box.width(), box.height());
}

// A view's size in device pixels, at least `least` each way.
QSize DeviceBox(const QWidget& view, QSize size, int least) {
  const qreal ratio = view.devicePixelRatioF();
  return QSize(qMax(least, qRound(size.width() * ratio)),
               qMax(least, qRound(size.height() * ratio)));
}

// The program keeps no settings, but Qt's file dialog reads a folder history
// of its own as it opens and writes it back as it closes, in QtProject.conf
// in the user's configuration folder. Qt's settings files are sent where no
// file can ever be: below the program file, which is a file and not a
// folder. Nothing is read there, and writing fails quietly before any file
// is made. (On Windows the dialog uses the registry; see
// UserSettingsOutOfReach in Platform.h.)
void KeepSettingsOffDisk() {
  static const bool kept = [] {
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty()) return false;
    const QString nowhere = program + QStringLiteral("/settings");
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(QSettings::NativeFormat, scope, nowhere);
      QSettings::setPath(QSettings::IniFormat, scope, nowhere);
    }
    return true;
  }();
  (void)kept;
}

// Qt's own dialog, which the preview pane needs, made where it reads no
// settings: it reads them as it makes its widgets.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner) {
  const UserSettingsOutOfReach outOfReach;
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  return dialog;
}

// Where the first dialog of a run opens: the current folder, unless the
// program was started in its own folder (as a Start menu shortcut starts
// it, which would show the program's libraries and plugins) or at the root
// of the file system; then the user's Pictures folder, where there is one.
QString StartFolder() {
  const QString current = QDir::currentPath();
  const QFileInfo here(current);
  if (here != QFileInfo(QCoreApplication::applicationDirPath()) && !QDir(current).isRoot()) {
    return current;
  }
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : current;
}

// The dialog's side list: the user's Desktop, Documents, Pictures and
// Downloads (those that exist), and the system's drives or file system
// ("file:", Qt's entry for the computer).
QList<QUrl> SidePlaces() {
  QList<QUrl> places;
  for (const QStandardPaths::StandardLocation location :
       {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
        QStandardPaths::PicturesLocation, QStandardPaths::DownloadLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    const QUrl place = QUrl::fromLocalFile(folder);
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !places.contains(place)) {
      places.append(place);
    }
  }
  places.append(QUrl(QStringLiteral("file:")));
  return places;
}

}  // namespace

PictureFileDialog::PictureFileDialog(QWidget* owner, Mode mode, QString filter)
    : QObject(owner), owner_(owner), mode_(mode), filter_(std::move(filter)) {}

bool PictureFileDialog::Execute() {
  KeepSettingsOffDisk();
  std::unique_ptr<QFileDialog> made = MakeFileDialog(owner_);
  // Destroyed where it writes no settings, whatever way Execute ends.
  const auto destroy = [](QFileDialog* dialog) {
    const UserSettingsOutOfReach outOfReach;
    delete dialog;
  };
  const std::unique_ptr<QFileDialog, decltype(destroy)> owned(made.release(), destroy);
  QFileDialog& dialog = *owned;
  dialog.setObjectName(mode_ == Mode::Open ? QStringLiteral("OpenPictureDialog")
                                           : QStringLiteral("SavePictureDialog"));
  dialog.setProxyModel(NewPortugueseFileColumns(&dialog));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(mode_ == Mode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter_);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setSidebarUrls(SidePlaces());
  if (fileName_.isEmpty()) {
    dialog.setDirectory(StartFolder());
  } else {
    dialog.selectFile(fileName_);
  }
  KeepTypedPathsFromSelectedFolders(dialog);

  auto* pane = new PicturePreviewPane(&dialog);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  }
  QObject::connect(&dialog, &QFileDialog::currentChanged, pane, &PicturePreviewPane::ShowFile);
  // The pre-filled file is the first selection.
  if (!fileName_.isEmpty()) pane->ShowFile(fileName_);

  const int result = dialog.exec();
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName_ = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
  QDir::setCurrent(QFileInfo(fileName_).absolutePath());
  return true;
}

PicturePreviewPane::PicturePreviewPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PicturePreviewPane"));
  pictureLabel_ = new QLabel(QStringLiteral("Picture:"), this);
  pictureLabel_->setObjectName(QStringLiteral("PictureLabel"));
  previewButton_ = new QToolButton(this);
  previewButton_->setObjectName(QStringLiteral("PreviewButton"));
  previewButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  previewButton_->setToolTip(QStringLiteral("Preview"));
  previewButton_->setAccessibleName(QStringLiteral("Preview"));
  previewButton_->setEnabled(false);
  connect(previewButton_, &QToolButton::clicked, this, &PicturePreviewPane::PreviewClick);

  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  image_ = new PictureView(frame);
  image_->setObjectName(QStringLiteral("PreviewImage"));
  image_->SetNoneText(QStringLiteral("(None)"));
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(2, 2, 2, 2);
  frameLayout->addWidget(image_);

  auto* top = new QHBoxLayout;
  top->addWidget(pictureLabel_, 1);
  top->addWidget(previewButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(frame, 1);
  setMinimumWidth(170);
}

void PicturePreviewPane::ShowFile(const QString& fileName) {
  fileName_ = fileName;
  PictureHolder& picture = image_->Picture();
  picture.SetGraphic(nullptr);
  QSize fullSize;
  try {
    PreviewPicture preview =
        LoadForPreview(fileName, DeviceBox(*image_, image_->size(), kPaneMinimumBox));
    fullSize = QSize(preview.width, preview.height);
    picture.SetGraphic(std::move(preview.graphic));
  } catch (const std::exception&) {
    // Not a picture: the pane says so, and nothing more.
  }
  const bool loaded = picture.GetGraphic() != nullptr;
  if (loaded) {
    pictureLabel_->setText(QStringLiteral(" (%1x%2)").arg(fullSize.width()).arg(fullSize.height()));
    image_->SetNoneText(QString());
  } else {
    pictureLabel_->setText(QStringLiteral("Picture:"));
    image_->SetNoneText(QStringLiteral("(None)"));
  }
  previewButton_->setEnabled(loaded);
}

void PicturePreviewPane::PreviewClick() {
  PicturePreviewWindow preview(fileName_, window());
  preview.exec();
}

PicturePreviewWindow::PicturePreviewWindow(const QString& fileName, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("PreviewWindow"));
  setWindowTitle(QStringLiteral("Preview"));
  setWindowModality(Qt::ApplicationModal);
  image_ = new PictureView(this);
  image_->setObjectName(QStringLiteral("PreviewImage"));
  image_->SetStretch(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPreviewBorder, kPreviewBorder, kPreviewBorder, kPreviewBorder);
  layout->addWidget(image_);
  const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->geometry();
  const QSize largest(screen.width() * 3 / 4, screen.height() * 3 / 4);
  QSize fullSize;
  try {
    PreviewPicture preview = LoadForPreview(fileName, DeviceBox(*this, largest, 1));
    fullSize = QSize(preview.width, preview.height);
    image_->Picture().SetGraphic(std::move(preview.graphic));
  } catch (const std::exception&) {
    // The file changed since the pane loaded it; the window stays empty.
  }

  QSize client(screen.width() / 4, screen.height() / 4);
  if (image_->Picture().GetGraphic() && fullSize.width() > 0) {
    client = fullSize + QSize(2 * kPreviewBorder, 2 * kPreviewBorder);
  }
  resize(client.boundedTo(largest));
  move(screen.center() - rect().center());
}

}  // namespace vendrola
