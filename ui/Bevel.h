#pragma once

#include <QWidget>

namespace vendrola {

// A flat box drawn as a bevel: a lowered one has the shadow colour on its
// top and left edges and the highlight colour on its bottom and right edges
// (a sunken line when it is three pixels high); a raised one the reverse.
class Bevel : public QWidget {
 public:
  enum class Style { Lowered, Raised };
  explicit Bevel(Style style, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Style style_;
};

}  // namespace vendrola
