#include "ui/StatusBar.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QPainter>

#include "ui/AccessibleRoles.h"

namespace vendrola {
namespace {
// Room between neighbouring panels and above each panel.
constexpr int kGap = 2;
}  // namespace

StatusBar::StatusBar(std::vector<int> panelRightEdges, QWidget* parent)
    : QWidget(parent), rightEdges_(std::move(panelRightEdges)) {
  SayAccessibleRole(this, QAccessible::StatusBar);
  // The system's own font and colour, not those of the window around it
  // (nor its condensing): the bar is painted in the button face of the
  // dialogs, not in the main window's white. A palette takes only the
  // colours marked as set; the system palette marks none, so every colour
  // is marked here.
  QFont systemFont = QApplication::font();
  systemFont.setStretch(QFont::Unstretched);
  setFont(systemFont);
  QPalette face = QApplication::palette();
  face.setResolveMask(~QPalette::ResolveMask(0));
  setPalette(face);
  setAutoFillBackground(true);
}

std::vector<QRect> StatusBar::PanelRects() const {
  std::vector<QRect> panels;
  int left = 0;
  for (size_t i = 0; i <= rightEdges_.size(); ++i) {
    const int right = i < rightEdges_.size() ? rightEdges_[i] : width();
    panels.emplace_back(QPoint(left, kGap), QPoint(right - 1, height() - 1));
    left = right + kGap;
  }
  return panels;
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (const QRect& panel : PanelRects()) qDrawShadePanel(&painter, panel, palette(), true, 1);
}

}  // namespace vendrola
