/*
 * Divides a parent widget between two groups of panes with a draggable bar. The position is kept
 * as a ratio of the parent's size, and RecalcLayout turns it into rectangles for the bar and the
 * panes, so the split follows a resize. During a drag only a rubber band moves; the ratio changes
 * on release, and Escape or a loss of focus drops the drag. Orientation 0 is a vertical bar
 * between left and right, 1 a horizontal bar between top and bottom.
 */
#include "CSplitterBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <algorithm>

#include "z8src.h"

namespace {

// The sizing-frame thickness of the desktop style.
int FrameThickness() {
  int t = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_SplitterWidth) : 4;
  return std::max(t, 4);
}

QColor ColorOf(int index) {
  COLORREF c = Z30_GetSysColor(index);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

// With width 400, thickness 4 and ratio 0.25 the bar stands at x 100, the pane before it is 100
// wide and the one after it starts at 104 and is 296 wide. Near ratio 1 the rest would be negative
// and is held at 0.
SplitterLayoutResult ComputeSplitterLayout(int orientation, int width, int height, int thickness, float ratio) {
  SplitterLayoutResult r;
  if (orientation == 0) {
    int x = static_cast<int>(static_cast<float>(width) * ratio);
    r.bar = QRect(x, 0, thickness, height);
    r.before = QRect(0, 0, x, height);
    r.after = QRect(x + thickness, 0, std::max(0, width - x - thickness), height);
  } else {
    int y = static_cast<int>(static_cast<float>(height) * ratio);
    r.bar = QRect(0, y, width, thickness);
    r.before = QRect(0, 0, width, y);
    r.after = QRect(0, y + thickness, width, std::max(0, height - y - thickness));
  }
  return r;
}

// The bar is kept wholly inside: position 500 in an extent of 400 with thickness 4 is clamped to
// 396 and gives 0.99. An extent of 0 keeps the old ratio instead of dividing by zero.
float RatioForPosition(int position, int extent, int thickness, float oldRatio) {
  if (extent <= 0) return oldRatio;
  int clamped = std::clamp(position, 0, std::max(0, extent - thickness));
  return static_cast<float>(clamped) / static_cast<float>(extent);
}

CSplitterBar::CSplitterBar(int orientation, float ratio) : orientation_(orientation), ratio_(ratio) {
  setWindowTitle("splitter");
  setObjectName("splitter");
  setFocusPolicy(Qt::ClickFocus);
}

int CSplitterBar::Thickness() const {
  int t = FrameThickness();
  // A horizontal bar that has been made taller than the frame keeps its height through later
  // layouts.
  if (orientation_ == 1 && isWidgetType() && height() > t && parentWidget()) t = std::max(t, height());
  return t;
}

BOOL CSplitterBar::CreateBar(QWidget* parent, int position, UINT id) {
  if (orientation_ != 0 && orientation_ != 1) return FALSE;
  setParent(parent);
  setProperty("controlId", id);
  setCursor(orientation_ == 0 ? Qt::SplitHCursor : Qt::SplitVCursor);
  int t = FrameThickness();
  if (orientation_ == 0) {
    // The position holds only until the next RecalcLayout, which places the bar by ratio_.
    setGeometry(position, 0, t, parent ? parent->height() : 0);
  } else {
    setGeometry(0, position, parent ? parent->width() : 0, t);
  }
  show();
  return TRUE;
}

BOOL CSplitterBar::AttachPane(QWidget* window, int side) {
  // Sides 0 and 2 lie before the bar, 1 and 3 after it, whatever the orientation.
  if (side < 0 || side > 3) return FALSE;
  ((side == 0 || side == 2) ? before_ : after_).push_back(window);
  return TRUE;
}

void CSplitterBar::ReplacePane(QWidget* old, QWidget* window) {
  for (auto* list : {&before_, &after_})
    for (auto& w : *list)
      if (w == old) w = window;
  RecalcLayout();
}

void CSplitterBar::SetRatio(float ratio, BOOL relayout) {
  ratio_ = ratio;
  if (relayout) RecalcLayout();
}

void CSplitterBar::RecalcLayout() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  SplitterLayoutResult r = ComputeSplitterLayout(orientation_, parent->width(), parent->height(), Thickness(), ratio_);
  setGeometry(r.bar);
  // All panes of one side get the same rectangle; null entries are skipped.
  for (auto& w : after_)
    if (w) w->setGeometry(r.after);
  for (auto& w : before_)
    if (w) w->setGeometry(r.before);
}

void CSplitterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  p.fillRect(r.adjusted(1, 1, -1, -1), ColorOf(Z30_COLOR_BTNFACE));
  p.setPen(ColorOf(Z30_COLOR_BTNHIGHLIGHT));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(ColorOf(Z30_COLOR_BTNSHADOW));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

void CSplitterBar::DrawTracker(bool show) {
  QWidget* parent = parentWidget();
  if (!parent) return;
  if (!tracker_) tracker_ = new QRubberBand(QRubberBand::Line, parent);
  if (!show) {
    tracker_->hide();
    return;
  }
  QRect r = geometry();
  // The bar itself stays put during a drag, so start_ and last_ share its coordinates. A
  // horizontal band moves by the distance dragged, a vertical one puts its left edge at the
  // pointer.
  if (orientation_ == 1) {
    r.translate(0, last_.y() - start_.y());
    r.setHeight(std::min(r.height(), 4));
  } else {
    r.moveLeft(mapToParent(last_).x());
  }
  tracker_->setGeometry(r);
  tracker_->show();
  tracker_->raise();
}

void CSplitterBar::mousePressEvent(QMouseEvent* event) {
  if (dragging_ || event->button() != Qt::LeftButton) return;
  start_ = last_ = event->position().toPoint();
  dragging_ = true;
  // The grab keeps the moves coming when the pointer leaves the thin bar, and the focus lets
  // Escape reach keyPressEvent.
  grabMouse();
  setFocus();
  DrawTracker(true);
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !parentWidget()) return;
  QPoint pt = event->position().toPoint();
  QPoint inParent = mapToParent(pt);
  QRect pr = parentWidget()->rect();
  if (orientation_ == 1) {
    // A pointer outside the parent's range leaves the band at its last place.
    if (pt.y() == last_.y() || inParent.y() < pr.top() || inParent.y() > pr.bottom() - height()) return;
  } else {
    if (pt.x() == last_.x() || inParent.x() < pr.left() || inParent.x() > pr.right() - width()) return;
  }
  last_ = pt;
  DrawTracker(true);
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return;
  QPoint pt = event->position().toPoint();
  releaseMouse();
  DrawTracker(false);
  dragging_ = false;
  if (orientation_ == 0 ? pt.x() != start_.x() : pt.y() != start_.y()) {
    // Follows the band's rules: a horizontal bar at y 200, grabbed at 3 and released at 53, goes
    // to 250. A release outside the parent is clamped by RatioForPosition.
    SetNewPosition(QPoint(pt.x(), pt.y() - start_.y()));
  }
}

void CSplitterBar::SetNewPosition(QPoint barPoint) {
  QWidget* parent = parentWidget();
  if (!parent) return;
  QPoint p = mapToParent(barPoint);
  if (orientation_ == 1) {
    ratio_ = RatioForPosition(p.y(), parent->height(), height(), ratio_);
  } else {
    ratio_ = RatioForPosition(p.x(), parent->width(), width(), ratio_);
  }
  RecalcLayout();
}

// The ratio is untouched until release, so hiding the band is enough to undo a drag. Without a
// drag this does nothing, which lets focusOutEvent call it every time.
void CSplitterBar::CancelDrag() {
  if (!dragging_) return;
  releaseMouse();
  DrawTracker(false);
  dragging_ = false;
}

void CSplitterBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && dragging_) {
    CancelDrag();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CSplitterBar::focusOutEvent(QFocusEvent* event) {
  CancelDrag();
  QWidget::focusOutEvent(event);
}

CSplitHost::CSplitHost(QWidget* parent) : QWidget(parent) {}

void CSplitHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (splitter_) splitter_->RecalcLayout();
}
