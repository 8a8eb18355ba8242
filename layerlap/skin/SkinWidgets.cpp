/*
 * Draws and drives frameless windows whose look comes from a layout text and BMP files beside it.
 * SetLayout picks the text and section; ApplyLayout then sizes and masks the dialog, loads its
 * background and has each control registered through AddControl read its own section. Buttons and
 * labels cut their pictures out of shared bitmaps at offsets from the layout, and fall back to
 * plain drawing in a placeholder rectangle. SetProgramFolder has to come before a SetLayout call
 * that gives a bare file name, because the path is resolved there.
 */
#include "SkinWidgets.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

namespace {

// Limits the file's size, 8 MiB, checked before the data is read into memory.
constexpr qint64 kMaxBitmapBytes = 8 << 20;

std::string& ProgramFolder() {
  static std::string folder;
  return folder;
}

// "/skin/Layout.A" with "b.bmp" gives "/skin/b.bmp"; a layout path without a slash gives
// "./b.bmp".
std::string BesideLayout(const std::string& layout, const std::string& name) {
  const size_t slash = layout.rfind('/');
  return (slash == std::string::npos ? std::string(".") : layout.substr(0, slash)) + "/" + name;
}

// Red is the low byte, so 0x0000FF is pure red. The top byte is dropped, which turns kNoColor into
// black; callers must test for it beforehand.
QColor ColorOf(uint32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

}  // namespace

// Gives a null pixmap when the key is missing, the name is refused or the file does not decode.
// Failures are not cached, so the next call tries the file again.
QPixmap LoadLayoutBitmap(const std::string& layout, const std::string& section, const std::string& key) {
  static QHash<QString, QPixmap> cache;
  const std::string name = GetLayoutString(section, key, std::string(), layout);
  // Without a slash or "..", the name cannot lead out of the layout's folder.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return QPixmap();
  const QString cacheKey = QString::fromStdString(name).toLower();
  auto it = cache.find(cacheKey);
  if (it != cache.end()) return *it;
  QFile file(QString::fromStdString(BesideLayout(layout, name)));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBitmapBytes || file.size() < 14) return QPixmap();
  const QByteArray data = file.readAll();
  QImage image;
  if (!data.startsWith("BM") || !image.loadFromData(data, "BMP")) return QPixmap();
  const QPixmap pixmap = QPixmap::fromImage(image);
  cache.insert(cacheKey, pixmap);
  return pixmap;
}

// Pixels of the given colour become transparent. The mask is set on a copy, so the pixmap held in
// LoadLayoutBitmap's cache stays unmasked for other users.
QPixmap WithTransparency(const QPixmap& bitmap, uint32_t colour) {
  if (bitmap.isNull() || colour == kNoColor) return bitmap;
  QPixmap masked = bitmap;
  masked.setMask(bitmap.createMaskFromColor(ColorOf(TintColor(colour)), Qt::MaskInColor));
  return masked;
}

// Gives the wait before the next repeat of a held button. Leaving the button returns to the first
// interval, so coming back starts with the initial pause again.
int NextRepeatInterval(int interval, int repeatDelay, bool inside) {
  if (!inside) return kFirstRepeatInterval;
  if (interval == kFirstRepeatInterval) return 5 * repeatDelay;
  // Takes off a tenth of the excess over the delay, rounded up: with a delay of 50, 250 becomes
  // 250 - 209 / 10 = 230. The rounding makes each step at least 1, so the interval cannot stall
  // just above the delay.
  if (interval > repeatDelay) return interval - (interval - repeatDelay + 9) / 10;
  return repeatDelay;
}

// A missing or zero count gives the full rectangle, a negative one an empty region, which the
// callers take as no shape to set.
QRegion LayoutRegion(const std::string& layout, const std::string& section, const QSize& size) {
  const int count = GetLayoutInt(section, "Rectangles", 0, layout);
  if (count < 0) return QRegion();
  if (count == 0) return QRegion(0, 0, size.width(), size.height());
  QRegion region;
  // Declared outside the loop, so missing parts carry over from the previous rectangle:
  // "0,0,10,10" followed by "20,,30" gives 20,0,30,10. Right and bottom are exclusive.
  LayoutRect r;
  for (int i = 0; i < std::min(count, 1000); ++i) {
    GetLayoutQuad(section, "R" + std::to_string(i), r, layout);
    // Only the part inside the window shapes it: clipped so, no coordinate can overflow.
    const int left = std::max(r.left, 0), top = std::max(r.top, 0);
    const int right = std::min(r.right, size.width()), bottom = std::min(r.bottom, size.height());
    if (right > left && bottom > top) region += QRect(left, top, right - left, bottom - top);
  }
  return region;
}

// --- the dialog ---

CVNCDialog::CVNCDialog(QWidget* parent) : QDialog(parent) {}

void CVNCDialog::SetProgramFolder(const std::string& folder) { ProgramFolder() = folder; }

// A null section keeps the current one, and a null or empty signature skips the comparison, which
// ignores case. The new path and section are already stored when the signature is refused.
bool CVNCDialog::SetLayout(const std::string& name, const char* section, const char* signature) {
  std::string path = name;
  if (path.find('/') == std::string::npos) path = (ProgramFolder().empty() ? "." : ProgramFolder()) + "/" + name;
  layout_ = path;
  if (section) section_ = section;
  if (section_.empty()) return false;
  const std::string stored = GetLayoutString("Global", "Signature", std::string(), layout_);
  if (signature && *signature && strcasecmp(stored.c_str(), signature) != 0) return false;
  // Before the dialog has initialised, its initialisation applies the layout; after, it applies now, also
  // to a hidden window.
  if (!initialised_) return true;
  // Taken before ApplyLayout, whose change of window flags may hide the window; it is shown again
  // below even if the layout failed.
  const bool shown = isVisible();
  const bool applied = ApplyLayout();
  if (shown && !isVisible()) show();
  update();
  return applied;
}

// Marks the dialog initialised, so later SetLayout calls take effect at once. False means the
// background or a control did not load; flags, size and mask have been applied by then, and
// controls after the failing one are not reloaded.
bool CVNCDialog::ApplyLayout() {
  initialised_ = true;
  const Qt::WindowFlags flags = (windowFlags() | Qt::FramelessWindowHint) & ~Qt::WindowContextHelpButtonHint;
  if (flags != windowFlags()) setWindowFlags(flags);  // changing them hides a shown window
  LayoutPoint size;
  GetLayoutPair(section_, "Size", size, layout_);
  if (size.x > 0 && size.y > 0) {
    setFixedSize(size.x, size.y);
    const QRegion region = LayoutRegion(layout_, section_, QSize(size.x, size.y));
    if (!region.isEmpty()) setMask(region);
  } else if (templateSize_.isValid()) {
    setFixedSize(templateSize_);  // no size in the layout: the dialog keeps its own
  }
  // Reset first so that a missing "Pos" means 0,0 and not the previous layout's value. This is the
  // point in the background bitmap where painting starts, not a screen position.
  offset_ = LayoutPoint();
  GetLayoutPair(section_, "Pos", offset_, layout_);
  background_ = LoadLayoutBitmap(layout_, section_, "Bitmap");
  if (background_.isNull()) return false;
  for (CVNCWnd* c : controls_)
    if (!c->LoadLayout(layout_)) return false;
  update();
  return true;
}

// Section and placeholder are set before LoadLayout because it reads them. The control is
// registered even when loading fails, and ApplyLayout later calls it through the stored pointer,
// so it must still exist then.
bool CVNCDialog::AddControl(CVNCWnd* control, const std::string& section, const QString& tooltip,
                            const QRect& placeholder) {
  control->m_section = section;
  control->m_placeholder = placeholder;
  controls_.push_back(control);
  const bool loaded = control->LoadLayout(layout_);
  if (loaded && !tooltip.isEmpty()) control->Widget()->setToolTip(tooltip);
  return loaded;
}

void CVNCDialog::paintEvent(QPaintEvent* event) {
  if (background_.isNull()) return QDialog::paintEvent(event);
  QPainter p(this);
  p.drawPixmap(0, 0, background_, offset_.x, offset_.y, width(), height());
}

void CVNCDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = true;
    // Remembers where in the window it was grabbed: a window at 100,100 pressed at 130,120 stores
    // 30,20, and a cursor at 200,200 then moves it to 170,180.
    dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  QDialog::mousePressEvent(event);
}

void CVNCDialog::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragFrom_);
  QDialog::mouseMoveEvent(event);
}

// --- buttons ---

CVNCButton::CVNCButton(QWidget* parent) : QAbstractButton(parent) {
  setMouseTracking(true);
  // Qt's default coarse timer may be off by about 5 percent, which would swamp the small steps of
  // the shrinking repeat interval.
  repeatTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&repeatTimer_, &QTimer::timeout, this, [this] { RepeatTick(); });
}

// Returns whether the bitmap loaded. Geometry, mask and timings are set either way, so paintEvent
// can still draw a plain button in the placeholder.
bool CVNCButton::LoadLayout(const std::string& layout) {
  LayoutPoint pos, size;
  GetLayoutPair(m_section, "Pos", pos, layout);
  GetLayoutPair(m_section, "Size", size, layout);
  const bool placed = size.x > 0 && size.y > 0;
  if (placed || !m_placeholder.isValid()) setGeometry(pos.x, pos.y, size.x, size.y);
  else setGeometry(m_placeholder);
  region_ = placed ? LayoutRegion(layout, m_section, QSize(size.x, size.y)) : QRegion();
  if (!region_.isEmpty()) setMask(region_);
  else clearMask();
  bitmap_ = WithTransparency(LoadLayoutBitmap(layout, m_section, "Bitmap"),
                             GetLayoutColor(m_section, "TransparencyColor", kNoColor, layout));
  GetLayoutPair(m_section, "Normal", normal_, layout);
  // States without a key of their own, or with a part missing, use the normal picture's offset.
  over_ = down_ = disabled_ = normal_;
  GetLayoutPair(m_section, "Over", over_, layout);
  GetLayoutPair(m_section, "Down", down_, layout);
  GetLayoutPair(m_section, "Disabled", disabled_, layout);
  // An hour at most: five times the delay stays a valid timer interval.
  repeatDelay_ = std::min(GetLayoutInt(m_section, "RepeatDelay", -1, layout), 3600 * 1000);
  downEvent_ = GetLayoutInt(m_section, "DownEvent", 0, layout) != 0;
  // Ends a repeat started under the previous layout, whose delay no longer holds.
  repeatTimer_.stop();
  update();
  return !bitmap_.isNull();
}

// The base class runs first because it decides whether the press hit the button; isDown then
// tells. A repeat delay of zero or less, as when the key is missing, starts no timer.
void CVNCButton::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !isDown()) return;
  if (repeatDelay_ > 0) {
    repeatInterval_ = kFirstRepeatInterval;
    repeatTimer_.start(repeatInterval_);
  }
  if (downEvent_) emit clicked(false);
}

// The button is raised before the base class sees the release, since the base class sends a click
// for a button that is still down.
void CVNCButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    repeatTimer_.stop();
    if (downEvent_ && isDown()) setDown(false);  // sent on press: nothing on release
  }
  QAbstractButton::mouseReleaseEvent(event);
}

// The timer keeps running while the cursor is off the held button; such ticks send no click and
// only reset the interval.
void CVNCButton::RepeatTick() {
  const bool inside = isDown();  // a held button is down only while the cursor is over it
  if (inside) emit clicked(false);
  repeatInterval_ = NextRepeatInterval(repeatInterval_, repeatDelay_, inside);
  if (repeatTimer_.interval() != repeatInterval_) repeatTimer_.start(repeatInterval_);
}

void CVNCButton::paintEvent(QPaintEvent*) {
  if (bitmap_.isNull()) {
    // Without its pictures: a plain push button with its text, so that it can still be seen and used.
    if (!m_placeholder.isValid()) return;
    QStylePainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    if (isDown()) option.state |= QStyle::State_Sunken;
    else option.state |= QStyle::State_Raised;
    if (hover_) option.state |= QStyle::State_MouseOver;
    p.drawControl(QStyle::CE_PushButton, option);
    return;
  }
  // Disabled wins over pressed, pressed over hovered, and hovered over normal.
  const LayoutPoint& at = !isEnabled() ? disabled_ : isDown() ? down_ : hover_ ? over_ : normal_;
  QPainter p(this);
  p.drawPixmap(0, 0, bitmap_, at.x, at.y, width(), height());
}

void CVNCButton::enterEvent(QEnterEvent* event) {
  hover_ = Hits(event->position().toPoint());
  update();
  QAbstractButton::enterEvent(event);
}

void CVNCButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// --- labels ---

CVNCLabel::CVNCLabel(QWidget* parent) : QWidget(parent) {
  QObject::connect(&scrollTimer_, &QTimer::timeout, this, [this] { ScrollTick(); });
}

// Returns true whatever the layout holds, so a label cannot make ApplyLayout fail.
bool CVNCLabel::LoadLayout(const std::string& layout) {
  scrollTimer_.stop();
  LayoutPoint pos, size;
  GetLayoutPair(m_section, "Pos", pos, layout);
  GetLayoutPair(m_section, "Size", size, layout);
  // Without a usable size in the layout, a valid placeholder switches the label to plain text in
  // the palette's colour.
  plain_ = (size.x <= 0 || size.y <= 0) && m_placeholder.isValid();
  if (plain_) setGeometry(m_placeholder);
  else setGeometry(pos.x, pos.y, size.x, size.y);
  bitmap_ = WithTransparency(LoadLayoutBitmap(layout, m_section, "Bitmap"),
                             GetLayoutColor(m_section, "TransparencyColor", kNoColor, layout));
  hasNormal_ = GetLayoutPair(m_section, "Normal", normal_, layout);
  background_ = ColorOf(GetLayoutColor(m_section, "BackgroundColor", 0, layout));
  // Kept beside the QColor because paintEvent compares it with kNoColor, and ColorOf loses the
  // byte that tells it from black.
  textColor_ = TintColor(GetLayoutColor(m_section, "FontColor", 0, layout));
  color_ = ColorOf(textColor_);
  font_ = QFont(QString::fromStdString(GetLayoutString(m_section, "Font", "Arial", layout, 100)));
  font_.setPixelSize(std::max(1, GetLayoutInt(m_section, "FontSize", 10, layout)));
  font_.setWeight(QFont::Weight(std::clamp(GetLayoutInt(m_section, "FontWeight", 400, layout), 100, 900)));
  const std::string h = GetLayoutString(m_section, "HPos", "Left", layout, 100);
  const std::string v = GetLayoutString(m_section, "VPos", "Left", layout, 100);
  const Qt::Alignment ha = !strcasecmp(h.c_str(), "Right") ? Qt::AlignRight : !strcasecmp(h.c_str(), "Center") ? Qt::AlignHCenter : Qt::AlignLeft;
  // The default "Left" matches neither name, so text is centred vertically unless the layout says
  // otherwise.
  const Qt::Alignment va = !strcasecmp(v.c_str(), "TOP") ? Qt::AlignTop : !strcasecmp(v.c_str(), "BOTTOM") ? Qt::AlignBottom : Qt::AlignVCenter;
  align_ = ha | va;
  const std::string d = GetLayoutString(m_section, "Direction", "Right", layout, 100);
  // Degrees clockwise, as QPainter::rotate takes them; an unknown direction counts as "Right".
  rotation_ = !strcasecmp(d.c_str(), "Left") ? 180 : !strcasecmp(d.c_str(), "Up") ? 270 : !strcasecmp(d.c_str(), "Down") ? 90 : 0;
  scrolling_ = GetLayoutInt(m_section, "Scroll", 0, layout) != 0;
  if (scrolling_) scrollTimer_.start(std::max(1, GetLayoutInt(m_section, "ScrollDelay", 300, layout)));
  update();
  return true;
}

// A text that differs from the current one only in case or outer blanks is ignored, so repeated
// updates do not restart the scrolling.
void CVNCLabel::SetText(const QString& text) {
  if (text.trimmed().compare(text_.trimmed(), Qt::CaseInsensitive) == 0) return;
  text_ = text;
  scrollOffset_ = 0;
  update();
}

// Rotates the text by the scroll offset: "ABCD" at offset 1 shows "BCDA". The early return also
// keeps an empty text away from the modulo.
QString CVNCLabel::ShownText() const {
  if (!scrolling_ || text_.isEmpty()) return text_;
  const int at = scrollOffset_ % int(text_.size());
  return text_.mid(at) + text_.left(at);
}

void CVNCLabel::ScrollTick() {
  if (++scrollOffset_ >= text_.size()) scrollOffset_ = 0;
  repaint();
}

void CVNCLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (plain_) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), text_);
    return;
  }
  if (!bitmap_.isNull() && hasNormal_)
    p.drawPixmap(0, 0, bitmap_, normal_.x, normal_.y, width(), height());
  else
    p.fillRect(rect(), background_);
  // Without a font colour the label is just its picture or background.
  if (textColor_ == kNoColor) return;
  p.setFont(font_);
  p.setPen(color_);
  QRect area = rect();
  if (rotation_) {
    // The origin moves to the centre so the text turns in place, and a quarter turn swaps the
    // sides: a label 20 wide and 100 high gets the area -50,-10 of size 100 by 20, so a line can
    // run its full height.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(rotation_);
    area = rotation_ == 180 ? QRect(-width() / 2, -height() / 2, width(), height())
                            : QRect(-height() / 2, -width() / 2, height(), width());
  }
  if (scrolling_)
    p.drawText(area, int(align_ | Qt::TextSingleLine), ShownText());
  else
    p.drawText(area, int(align_), text_);  // lines break at line breaks only
}

// --- standard controls ---

bool CVNCStdCtrl::LoadLayout(const std::string& layout) {
  LayoutPoint pos, size;
  GetLayoutPair(m_section, "Pos", pos, layout);
  GetLayoutPair(m_section, "Size", size, layout);
  if (size.x > 0 && size.y > 0) control_->setGeometry(pos.x, pos.y, size.x, size.y);
  else if (m_placeholder.isValid()) control_->setGeometry(m_placeholder);
  // With neither a size nor a valid placeholder the control keeps its geometry, and that too
  // counts as loaded.
  return true;
}
