#pragma once

#include <QRect>
#include <QWidget>
#include <vector>

namespace vendrola {

// A status bar of sunken panels with fixed right edges, the last panel
// running to the bar's right edge; no size grip. The program writes nothing
// into it.
class StatusBar : public QWidget {
 public:
  StatusBar(std::vector<int> panelRightEdges, QWidget* parent = nullptr);

  // The panels' rectangles, in the bar's coordinates.
  std::vector<QRect> PanelRects() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<int> rightEdges_;
};

}  // namespace vendrola
