/*
 * Paints a one-pixel frame from the palette's Dark and Light colours, placed by style, and tells
 * screen readers the widget is a separator.
 */
#include "ui/Bevel.h"

#include <QPainter>

#include "ui/AccessibleRoles.h"

namespace vendrola {

Bevel::Bevel(Style style, QWidget* parent) : QWidget(parent), style_(style) {
  SayAccessibleRole(this, QAccessible::Separator);
}

void Bevel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor highlight = palette().color(QPalette::Light);
  const QColor& topLeft = style_ == Style::Lowered ? shadow : highlight;
  const QColor& bottomRight = style_ == Style::Lowered ? highlight : shadow;
  const int right = width() - 1;
  const int bottom = height() - 1;
  painter.fillRect(0, 0, width(), 1, topLeft);
  painter.fillRect(0, 0, 1, height(), topLeft);
  // Drawn after the top and left edges, so this colour takes the top-right and bottom-left corner
  // pixels.
  painter.fillRect(0, bottom, width(), 1, bottomRight);
  painter.fillRect(right, 0, 1, height(), bottomRight);
}

}  // namespace vendrola
