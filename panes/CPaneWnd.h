// The plain container every pane of the main window is built on: it lays up to five windows over its
// whole client area, tells up to five others its new size, can scroll and centre one oversized child,
// paints a plain or skinned background and hands copies of its commands to an owner.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "wintypes.h"

class CPaneWnd;
class QScrollBar;

inline constexpr int kPaneSlots = 5;

// The size notice a container sends (not posts) to each notified object once its panes are laid out.
class PaneSizeEvent : public QEvent {
 public:
  static QEvent::Type Type();
  PaneSizeEvent(CPaneWnd* pane, QSize size) : QEvent(Type()), pane(pane), size(size) {}
  CPaneWnd* pane;
  QSize size;
};

// A copy of a command that reached a container, sent to its owner (a caption's button command goes to
// the caption's parent too).
class PaneCommandEvent : public QEvent {
 public:
  static QEvent::Type Type();
  explicit PaneCommandEvent(UINT id) : QEvent(Type()), id(id) {}
  UINT id;
};

class CPaneWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CPaneWnd(QWidget* parent = nullptr);
  ~CPaneWnd() override;

  // Windows laid over the client area; the list ends at the first null. The container itself in the
  // first slot stands for all of its child windows.
  QPointer<QWidget> panes[kPaneSlots];
  // Objects told the new size after every layout; the list ends at the first null.
  QPointer<QObject> notified[kPaneSlots];
  // Gets a copy of every command that reaches the container (null: none).
  QPointer<QObject> owner;
  bool eraseBackground = false;
  int skinIndex = -1;  // -1: plain background
  // The first child is scrolled and centred; a child with a layout takes the size its layout asks for,
  // and is placed again whenever its size changes or it is shown. The wheel scrolls it, and a control
  // inside it that takes the focus is scrolled into view.
  bool scroll = false;

  // A command reaching the container: a copy goes to the owner first, whose answer is not used.
  virtual void OnCommand(UINT id);
  // The window less the scroll bars shown.
  QRect ClientRect() const;
  QScrollBar* HorizontalBar() const { return bars_[0]; }
  QScrollBar* VerticalBar() const { return bars_[1]; }
  int ScrollPosition(Qt::Orientation orientation) const { return position_[Index(orientation)]; }
  // A scroll bar request (ScrollCode) in one direction; thumb is the position of the thumb requests.
  void Scroll(Qt::Orientation orientation, int code, int thumb = 0);
  // The child windows the container lays out (the scroll bars are none of them).
  QList<QWidget*> ChildWindows() const;
  // Lays out the panes, sends the size notice and places the scrolled child.
  void LayOut();
  // Scrolls the least that shows all of a window inside the scrolled child (as much as fits).
  void ScrollIntoView(QWidget* inner);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static int Index(Qt::Orientation orientation) { return orientation == Qt::Horizontal ? 0 : 1; }
  // Sets the bars' ranges for the child's size; a position outside the new range is clamped to it, and
  // with resetPosition (the container's own size changed) it goes back to 0.
  void UpdateScrollBars(bool resetPosition);
  void PlaceScrolledChild();
  QWidget* ScrolledChild() const;
  // Sizes a child with a layout to what the layout asks for; then the bars and the place follow.
  void FitScrolledChild();
  void ReplaceScrolledChild(bool resetPosition = false);
  void OnFocusChanged(QWidget* now);

  bool fitQueued_ = false;
  bool placing_ = false;
  bool resized_ = false;  // the next layout follows a change of the container's own size
  int wheelRest_[2] = {};  // wheel turns not yet a whole step (high-resolution wheels)

  QScrollBar* bars_[2] = {};
  int position_[2] = {};
};
