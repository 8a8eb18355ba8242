/*
 * Arranges child windows and runs the scrolling of one oversized child. A resize calls LayOut,
 * which sizes the panes, sends the size notices and then, with scroll set, runs
 * ReplaceScrolledChild: fit the child, set the bars, move the child. Changes inside the child
 * reach the same method through event and eventFilter. The bars, the wheel and the focus all go
 * through Scroll, so position_ is the one record of the place and the bars only mirror it.
 */
#include "CPaneWnd.h"

#include <QApplication>
#include <QChildEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "PaneScroll.h"

namespace {

// Actions without a scroll code give -1, which the caller drops.
int ScrollCodeOfAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SCROLL_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SCROLL_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SCROLL_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SCROLL_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SCROLL_TOP;
    case QAbstractSlider::SliderToMaximum: return SCROLL_BOTTOM;
    case QAbstractSlider::SliderMove: return SCROLL_THUMBTRACK;
    default: return -1;
  }
}

}  // namespace

QEvent::Type PaneSizeEvent::Type() {
  // The static is registered at the first call and then kept, so the events sent and the
  // receivers' comparisons use the same number.
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

QEvent::Type PaneCommandEvent::Type() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

CPaneWnd::CPaneWnd(QWidget* parent) : QWidget(parent) {
  for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    auto* bar = new QScrollBar(o, this);
    bar->hide();
    // The signal comes after the bar has moved its slider position but before that becomes its
    // value, so for a drag sliderPosition() is already the place wanted.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, o, bar](int action) {
      const int code = ScrollCodeOfAction(action);
      if (code < 0) return;
      Scroll(o, code, bar->sliderPosition());
      // The bar takes its slider position as its value after this slot. Writing the pane's own
      // position back keeps the bar's step from replacing the one Scroll worked out.
      bar->setSliderPosition(position_[Index(o)]);
    });
    bars_[Index(o)] = bar;
  }
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CPaneWnd::~CPaneWnd() {
  // The children go after this body: the focus they give up on the way must not reach a pane half gone.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    disconnect(app, &QApplication::focusChanged, this, nullptr);
}

QList<QWidget*> CPaneWnd::ChildWindows() const {
  QList<QWidget*> windows;
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // Child dialogs are windows of their own and must not be laid out. The first entry that
    // remains is the one scrolled, so the order of the children matters when scroll is set.
    if (w && !w->isWindow() && w != bars_[0] && w != bars_[1]) windows.push_back(w);
  }
  return windows;
}

QRect CPaneWnd::ClientRect() const {
  QRect r = rect();
  // isVisibleTo counts a bar that would show with the pane, so the result is right while the pane
  // itself is still hidden.
  if (bars_[1]->isVisibleTo(this)) r.setRight(r.right() - bars_[1]->sizeHint().width());
  if (bars_[0]->isVisibleTo(this)) r.setBottom(r.bottom() - bars_[0]->sizeHint().height());
  return r;
}

void CPaneWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Tells ReplaceScrolledChild, through LayOut, to start again at position 0; a LayOut called from
  // elsewhere keeps the position.
  resized_ = true;
  LayOut();
  resized_ = false;
}

// The panes get their geometry before the notices go out, so a notified object finds them already
// in place. A first slot that is null skips the panes but not the notices or the scrolling.
void CPaneWnd::LayOut() {
  if (panes[0]) {
    const QRect client = ClientRect();
    QList<QWidget*> windows;
    if (panes[0] == this) {
      windows = ChildWindows();
    } else {
      for (const QPointer<QWidget>& pane : panes) {
        // A deleted window turns its slot null, which ends the list there just as an unused slot
        // does.
        if (!pane) break;
        windows.push_back(pane);
      }
    }
    for (QWidget* w : windows) w->setGeometry(client);
  }
  const QSize size = ClientRect().size();
  for (const QPointer<QObject>& target : notified) {
    if (!target) break;
    PaneSizeEvent notice(this, size);
    QApplication::sendEvent(target, &notice);
  }
  if (scroll) ReplaceScrolledChild(resized_);
}

QWidget* CPaneWnd::ScrolledChild() const {
  const QList<QWidget*> windows = ChildWindows();
  return windows.isEmpty() ? nullptr : windows.front();
}

void CPaneWnd::FitScrolledChild() {
  QWidget* child = ScrolledChild();
  if (!child || !child->layout()) return;
  // The layout is brought up to date first, as its size hint could otherwise still describe the
  // old contents.
  child->layout()->activate();
  const QSize wanted = child->sizeHint().expandedTo(child->minimumSizeHint());
  // Resizing only on a real difference spares the child needless resize events.
  if (wanted.isValid() && wanted != child->size()) child->resize(wanted);
}

void CPaneWnd::ReplaceScrolledChild(bool resetPosition) {
  // Resizing the child here sends it a Resize event, which eventFilter answers by calling this
  // method again; the flag stops that circle. The order inside matters too: the ranges need the
  // fitted size, and the place needs the clamped position.
  if (placing_) return;
  placing_ = true;
  FitScrolledChild();
  UpdateScrollBars(resetPosition);
  PlaceScrolledChild();
  placing_ = false;
}

bool CPaneWnd::event(QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    // Child widgets are watched from the moment they are added, because which one is scrolled can
    // change later; eventFilter picks it out.
    if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) w->installEventFilter(this);
  } else if (event->type() == QEvent::LayoutRequest && scroll) {
    // A child without a parent layout asks its parent to look at its new size hint.
    ReplaceScrolledChild();
  }
  return QWidget::event(event);
}

bool CPaneWnd::eventFilter(QObject* watched, QEvent* event) {
  if (scroll && watched == ScrolledChild()) {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
        ReplaceScrolledChild();
        break;
      case QEvent::LayoutRequest:
        // The child's own layout runs first; its new size is taken afterwards.
        if (!fitQueued_) {
          // Several requests before the queued call runs end in one fitting. The call is tied to
          // this pane and is dropped with it, and scroll is tested again because it may have been
          // switched off meanwhile.
          fitQueued_ = true;
          QMetaObject::invokeMethod(
              this,
              [this] {
                fitQueued_ = false;
                if (scroll) ReplaceScrolledChild();
              },
              Qt::QueuedConnection);
        }
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The child's size decides which bars show, and the bars in turn decide the client area. With bars
// of 15 pixels, a pane of 200 by 100 and a child of 190 by 150, the vertical bar shows, 190
// exceeds the 185 left, and so the horizontal one shows too. The client is then 185 by 85, and the
// ranges end at 5 and 65.
void CPaneWnd::UpdateScrollBars(bool resetPosition) {
  const QList<QWidget*> windows = ChildWindows();
  if (windows.isEmpty()) return;
  const QSize child = windows.front()->size();
  // A bar shown takes room from the other direction.
  bool showV = child.height() > height();
  bool showH = child.width() > width() - (showV ? bars_[1]->sizeHint().width() : 0);
  // The line above counted the vertical bar already; this is the other way round, a horizontal bar
  // taking height from a child that fitted until then.
  if (showH && !showV) showV = child.height() > height() - bars_[0]->sizeHint().height();
  const int barW = bars_[1]->sizeHint().width(), barH = bars_[0]->sizeHint().height();
  const QSize client(width() - (showV ? barW : 0), height() - (showH ? barH : 0));
  const bool show[2] = {showH, showV};
  const int childExtent[2] = {child.width(), child.height()};
  const int clientExtent[2] = {client.width(), client.height()};
  for (int i = 0; i < 2; ++i) {
    QScrollBar* bar = bars_[i];
    if (show[i]) {
      // Contents laid out again (a control shown or hidden) keep the place the user scrolled to.
      const int maximum = childExtent[i] - clientExtent[i];
      position_[i] = resetPosition ? 0 : std::clamp(position_[i], 0, maximum);
      bar->setRange(0, maximum);
      bar->setPageStep(clientExtent[i]);
      bar->setValue(position_[i]);
    } else {
      // A direction that fits goes back to 0, so that an old position does not return when its bar
      // shows again.
      position_[i] = 0;
      bar->setRange(0, 0);
    }
    bar->setVisible(show[i]);
  }
  // When both bars show, each one stops short of the other and the corner stays free.
  bars_[0]->setGeometry(0, height() - barH, client.width(), barH);
  bars_[1]->setGeometry(width() - barW, 0, barW, client.height());
}

// Does nothing unless scroll is set and there is a child. setValue does not raise actionTriggered,
// so updating the bar does not call back into this method.
void CPaneWnd::Scroll(Qt::Orientation orientation, int code, int thumb) {
  const QList<QWidget*> windows = ChildWindows();
  if (!scroll || windows.isEmpty()) return;
  const int i = Index(orientation);
  const QRect client = ClientRect();
  const int page = i == 0 ? client.width() : client.height();
  const int maximum = i == 0 ? windows.front()->width() : windows.front()->height();
  position_[i] = NextScrollPosition(code, position_[i], page, maximum, thumb);
  bars_[i]->setValue(position_[i]);
  PlaceScrolledChild();
}

void CPaneWnd::wheelEvent(QWheelEvent* event) {
  if (!scroll || !ScrolledChild()) {
    QWidget::wheelEvent(event);
    return;
  }
  QPoint delta = event->angleDelta();
  // Shift turns the wheel sideways, as in the platform's scrolled views.
  if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPoint(delta.y(), 0);
  bool taken = false;
  const int step = QApplication::wheelScrollLines() * fontMetrics().height();
  for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    const int i = Index(o);
    // A direction without a visible bar takes no part. If neither has one, the event stays
    // unaccepted and goes on to the parent.
    if (!bars_[i]->isVisible()) continue;
    taken = true;
    wheelRest_[i] += o == Qt::Horizontal ? delta.x() : delta.y();
    // Small turns add up to whole steps of 120: three turns of 50 give 150, which is one step with
    // 30 kept. Division rounds towards zero, so turning back works alike, with -150 giving -1 and
    // -30. Turning up is positive and lowers the position.
    const int notches = wheelRest_[i] / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_[i] %= QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) Scroll(o, SCROLL_THUMBPOSITION, position_[i] - notches * step);
  }
  event->setAccepted(taken);
}

void CPaneWnd::OnFocusChanged(QWidget* now) {
  // now is null when the focus leaves the application; then nothing is scrolled.
  QWidget* child = scroll && now ? ScrolledChild() : nullptr;
  if (child && child->isAncestorOf(now)) ScrollIntoView(now);
}

void CPaneWnd::ScrollIntoView(QWidget* inner) {
  QWidget* child = ScrolledChild();
  if (!scroll || !child || !inner || !child->isAncestorOf(inner)) return;
  constexpr int kMargin = 4;  // the focus frame is drawn just outside a control
  const QRect wanted =
      QRect(inner->mapTo(child, QPoint(0, 0)), inner->size()).adjusted(-kMargin, -kMargin, kMargin, kMargin);
  const QRect client = ClientRect();
  for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    const int i = Index(o);
    if (!bars_[i]->isVisible()) continue;
    const int page = o == Qt::Horizontal ? client.width() : client.height();
    const int first = o == Qt::Horizontal ? wanted.left() : wanted.top();
    const int end = (o == Qt::Horizontal ? wanted.right() : wanted.bottom()) + 1;
    int position = position_[i];
    // The far edge is served first and the near one last, so a control larger than the page shows
    // its start. With a page of 100 at position 0, a control from 150 to 180 leads to 80, and one
    // from 40 to 190 leads to 90 and then back to 40.
    if (end > position + page) position = end - page;
    if (first < position) position = first;
    if (position != position_[i]) Scroll(o, SCROLL_THUMBPOSITION, position);
  }
}

void CPaneWnd::PlaceScrolledChild() {
  const QList<QWidget*> windows = ChildWindows();
  if (windows.isEmpty()) return;
  QWidget* child = windows.front();
  const QRect client = ClientRect();
  child->move(ScrolledChildOffset(client.width(), child->width(), position_[0]),
              ScrolledChildOffset(client.height(), child->height(), position_[1]));
}

void CPaneWnd::paintEvent(QPaintEvent*) {
  // Without eraseBackground this pane paints nothing itself.
  if (!eraseBackground) return;
  QPainter painter(this);
  // The skin draws nothing of its own here: its page colour stands in, the palette's text background
  // (white on a light desktop, dark on a dark one), so the pane's texts stay readable.
  const QColor color = palette().color(skinIndex == -1 ? QPalette::Window : QPalette::Base);
  painter.fillRect(rect(), color);
}

// The owner is a QPointer, so one that was deleted counts as none.
void CPaneWnd::OnCommand(UINT id) {
  if (!owner) return;
  PaneCommandEvent copy(id);
  QApplication::sendEvent(owner, &copy);
}
