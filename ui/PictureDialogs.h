#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

class QFileDialog;
class QLabel;
class QToolButton;

namespace vendrola {

class PictureView;

// A picture open or save dialog: one file filter, a preview pane beside the
// file list, and the last chosen file name, as a full path, pre-filled the
// next time for the rest of the run. The first time it opens in the current
// folder, or in the user's Pictures folder when the program was started in
// its own folder or at the root; its side list holds the user's Desktop,
// Documents, Pictures and Downloads, and the computer's drives. The file
// need not exist, an existing one is replaced without a question, and no
// extension is added. The process's current folder follows the folder
// chosen.
class PictureFileDialog : public QObject {
 public:
  enum class Mode { Open, Save };
  // `filter` as the file dialog shows it, e.g. "Bitmaps (*.bmp)".
  PictureFileDialog(QWidget* owner, Mode mode, QString filter);

  // Shows the dialog modal to the whole program; false when cancelled, which
  // keeps the previous name.
  bool Execute();
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& fileName) { fileName_ = fileName; }

 private:
  QWidget* owner_;
  Mode mode_;
  QString filter_;
  QString fileName_;
};

// The preview pane of the picture dialogs: the selected file as the core's
// preview makes it for the pane (DecodePreview: a large photo read reduced,
// one too large not at all), shown scaled, its size in the label, and a
// button that opens it in a window of its own. Anything that does not load
// shows "(None)"; loading errors are never reported.
class PicturePreviewPane : public QWidget {
 public:
  explicit PicturePreviewPane(QWidget* parent = nullptr);
  void ShowFile(const QString& fileName);

 private:
  void PreviewClick();

  QLabel* pictureLabel_;
  QToolButton* previewButton_;
  PictureView* image_;
  QString fileName_;
};

// The resizable "Preview" window of a picture file, at most three quarters
// of the screen; Escape closes it.
class PicturePreviewWindow : public QDialog {
 public:
  PicturePreviewWindow(const QString& fileName, QWidget* parent);
  PictureView* Image() const { return image_; }

 private:
  PictureView* image_;
};

}  // namespace vendrola
