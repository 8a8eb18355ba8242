/*
 * Turns drag positions into timed scrolling. Track keeps the latest view and point and sets the
 * timer's pace; each tick tests the drag and the band again before it moves the bar, so scrolling
 * goes on under a resting pointer.
 */
#include "DragAutoScroll.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QScrollBar>

DragAutoScroll::DragAutoScroll(QObject* parent) : QObject(parent) {
  dragGoesOn_ = [] { return QGuiApplication::mouseButtons() != Qt::NoButton; };
  connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

int DragAutoScroll::Direction(const QAbstractItemView* view, const QPoint& global) {
  const QWidget* port = view->viewport();
  const QPoint at = port->mapFromGlobal(global);
  if (at.x() < 0 || at.x() >= port->width()) return 0;
  if (at.y() < kBand) return -1;
  if (at.y() >= port->height() - kBand) return 1;
  return 0;
}

void DragAutoScroll::Track(QAbstractItemView* view, const QPoint& global, bool shift) {
  if (!view || Direction(view, global) == 0) {
    Stop();
    return;
  }
  view_ = view;
  point_ = global;
  const State wanted = shift ? Fast : Slow;
  // Restarting the timer on every mouse move would put off the next tick, and a pointer in steady
  // motion would hardly scroll. Only a change of speed restarts it.
  if (state_ == wanted) return;
  state_ = wanted;
  timer_.start(wanted == Fast ? 10 : 50);
}

void DragAutoScroll::Stop() {
  timer_.stop();
  state_ = Off;
  view_ = nullptr;
}

void DragAutoScroll::Step() {
  const int direction = view_ && dragGoesOn_() ? Direction(view_, point_) : 0;
  if (direction == 0) {
    Stop();
    return;
  }
  QScrollBar* bar = view_->verticalScrollBar();
  const int step = view_->verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : bar->singleStep();
  bar->setValue(bar->value() + direction * step);
}
