#pragma once

#include <QFont>
#include <QWidget>

class QEventLoop;
class QLabel;

namespace vendrola {

// The program's windows lay out their controls in pixels at 96 dots per
// inch, in a font 11 pixels high; the platform's dialog font stands in for
// the one the layout was drawn with.
QFont DialogFont();

// A label as wide as its caption needs, and never narrower than the layout
// made it.
void FitLabelWidth(QLabel* label);

// The least width of a window whose title bar must show `caption` whole: a
// small box otherwise lets the window manager cut its caption ("V...a"), or
// show none at all.
int CaptionWidth(const QString& caption);

// What the program's three windows share: fixed client size, the dialog
// font, centring on the desktop when first shown (later showings keep the
// window where it was), and modal showing.
class Form : public QWidget {
 public:
  Form(Qt::WindowFlags flags, QSize clientSize);
  ~Form() override;

  // Shows the window modal to the whole program and returns when it has
  // been hidden again (by its close box or by one of its commands).
  void ShowModal();

 protected:
  // The layout gives each label the width its caption took in the font it
  // was drawn with. Where the font at hand is wider, the window's font is
  // condensed just enough for every caption to fit again; its height stays.
  void CondenseFontToFit(const QList<QLabel*>& labels);

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool placed_ = false;
  QEventLoop* modalLoop_ = nullptr;
};

}  // namespace vendrola
