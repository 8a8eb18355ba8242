// Scrolls a list or tree while something is dragged just above or below it: one row per tick, every 50 ms,
// or every 10 ms while Shift is held. Stops when the point leaves those bands or the drag is over.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAbstractItemView;

class DragAutoScroll : public QObject {
 public:
  enum State { Off = 0, Slow = 1, Fast = 2 };
  static constexpr int kBand = 16;  // pixels inside the edge that count as above or below

  explicit DragAutoScroll(QObject* parent);
  // A drag moved to the screen point over or near the view: starts, re-times or stops the scrolling.
  void Track(QAbstractItemView* view, const QPoint& global, bool shift);
  void Stop();
  State GetState() const { return state_; }
  // Whether the drag still goes on (by default: a mouse button is held).
  void SetDragGoesOn(std::function<bool()> test) { dragGoesOn_ = std::move(test); }
  // -1 above, 1 below, 0 neither.
  static int Direction(const QAbstractItemView* view, const QPoint& global);

 private:
  void Step();

  QTimer timer_;
  QPointer<QAbstractItemView> view_;
  QPoint point_;
  State state_ = Off;
  std::function<bool()> dragGoesOn_;
};
