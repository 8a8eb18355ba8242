/*
 * Paints the caption strip and routes its button's command. The setters store the state and
 * paintEvent reads it, taking its positions from IconPosition and TextPosition and its colours
 * from the UI library. A click on the button becomes OnCommand, which serves the parent first and
 * then the base class with its owner. The newest caption is also kept in g_current, and that one
 * alone follows the application's activation.
 */
#include "CPaneCaption.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "z8src.h"

namespace {

// Holds no ownership; a QPointer turns null by itself when its widget is destroyed.
QPointer<CPaneCaption> g_current;
constexpr int kIconSize = 16;

// Caption colours of the UI library: active and inactive background and text.
enum : int { kActiveCaption = 2, kInactiveCaption = 3, kCaptionText = 9, kInactiveCaptionText = 19 };

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// An item taller than the strip starts at 0 instead of above it: 22 and 16 give 3, 10 and 16 give
// 0.
int CentredTop(int extent, int item) { return std::max(0, (extent - item) / 2); }

}  // namespace

void CCaptionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
  const QIcon icon = style()->standardIcon(text() == "max" ? QStyle::SP_TitleBarMaxButton
                                                           : QStyle::SP_TitleBarNormalButton,
                                           nullptr, this);
  // The icon is a square with at least two pixels free around it: a button of 18 by 18 gives a
  // side of 14 at (2, 2). A very small button gives 0, not a negative size.
  const int side = std::max(0, std::min(width(), height()) - 4);
  icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

CPaneCaption::CPaneCaption(int buttonCommand, QWidget* parent) : CPaneWnd(parent), buttonCommand_(buttonCommand) {
  g_current = this;
  if (buttonCommand_ != -1) {
    button_ = new CCaptionButton(this);
    button_->setText("max");
    // A click must not take the keyboard focus away from the pane in use.
    button_->setFocusPolicy(Qt::NoFocus);
    connect(button_, &QAbstractButton::clicked, this, [this] { OnCommand(UINT(buttonCommand_)); });
  }
  // The application's activation reaches the current caption.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (g_current == this) SetActive(state == Qt::ApplicationActive, true);
  });
}

CPaneCaption::~CPaneCaption() {
  // A newer caption may have taken the place already; then it stays current.
  if (g_current == this) g_current = nullptr;
}

CPaneCaption* CPaneCaption::Current() { return g_current.data(); }

bool CPaneCaption::SetActive(bool active, bool repaint) {
  const bool previous = active_;
  // Without repaint the new colours wait for whatever paints the caption next.
  active_ = active;
  if (repaint) this->repaint();
  return previous;
}

void CPaneCaption::SetIcon(const QIcon& icon, int index, bool repaint) {
  icon_ = icon;
  imageIndex_ = index;
  if (repaint) this->repaint();
}

void CPaneCaption::SetButtonState(bool restore) {
  buttonState_ = restore;
  if (button_) {
    button_->setText(restore ? "res" : "max");
    button_->update();
  }
}

void CPaneCaption::SetText(const QString& text) {
  text_ = text;
  update();
}

// sendEvent returns after the parent has handled the event, so the event may live on the stack.
// The base class then sends its copy to the owner, so a parent that is also the owner gets the
// command twice.
void CPaneCaption::OnCommand(UINT id) {
  if (buttonCommand_ != -1 && id == UINT(buttonCommand_) && parentWidget()) {
    PaneCommandEvent command(id);
    QApplication::sendEvent(parentWidget(), &command);
  }
  CPaneWnd::OnCommand(id);
}

QSize CPaneCaption::sizeHint() const {
  return QSize(100, std::max(fontMetrics().height(), kIconSize) + 6);
}

void CPaneCaption::resizeEvent(QResizeEvent* event) {
  CPaneWnd::resizeEvent(event);
  // A square button two pixels inside the right, top and bottom edges. A caption of 200 by 22 puts
  // it at x 180 with a side of 18, so it ends at 198.
  if (button_) button_->setGeometry(width() - height() + 2, 2, height() - 4, height() - 4);
}

QPoint CPaneCaption::IconPosition() const { return QPoint(margin_, CentredTop(height(), kIconSize)); }

QPoint CPaneCaption::TextPosition() const {
  // With the margin of 2 the text starts at 20 beside an icon (2 + 16 + 2) and at 2 without one.
  // The test is the same as in paintEvent, so no room is left for an icon that is not drawn.
  const int x = imageIndex_ != -1 && !icon_.isNull() ? 2 * margin_ + kIconSize : margin_;
  return QPoint(x, CentredTop(height(), fontMetrics().height()));
}

void CPaneCaption::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorOf(Z30_GetSysColor(active_ ? kActiveCaption : kInactiveCaption)));
  if (imageIndex_ != -1 && !icon_.isNull()) icon_.paint(&painter, QRect(IconPosition(), QSize(kIconSize, kIconSize)));
  painter.setPen(ColorOf(Z30_GetSysColor(active_ ? kCaptionText : kInactiveCaptionText)));
  const QPoint at = TextPosition();
  // The text ends one margin before the button, or before the edge if there is none; a caption too
  // narrow for it gets a width of 0.
  const int right = button_ ? button_->x() - margin_ : width() - margin_;
  painter.drawText(QRect(at.x(), at.y(), std::max(0, right - at.x()), fontMetrics().height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}
