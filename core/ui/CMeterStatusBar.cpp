#include "CMeterStatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "ResStrings.h"
#include "z8src.h"

namespace {

struct Capacity {
  long blocks;
  const char* label;
};
// Capacity marks, largest first.
constexpr Capacity kMarks[] = {{2293600, "DVD4.7"}, {1927600, "DVD3.95"}, {360000, "80"},
                               {333000, "74"},      {283500, "63"},       {81000, "18"}};

QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A pane drawn by the bar.
class PaneWidget : public QWidget {
 public:
  PaneWidget(QWidget* parent, int width) : QWidget(parent) { setFixedWidth(width); }
};

}  // namespace

GaugeGeometry ComputeGauge(int left, int width, long used, long meterSize,
                           const std::function<int(const std::string&)>& labelWidth) {
  GaugeGeometry g;
  const long long meter = meterSize <= 0 ? 1 : meterSize;
  const long long w = std::max(width - 2, 0);
  const long long usedBlocks = std::max(used, 0L);
  g.fillRight = left + static_cast<int>(std::min(w * usedBlocks / meter, w));
  g.fits = used <= meterSize;
  bool first = true;
  int limit = 0;
  for (const Capacity& mark : kMarks) {
    if (meter < mark.blocks) continue;
    int tick = left + static_cast<int>(w * mark.blocks / meter);
    int labelLeft = tick - labelWidth(mark.label) - 2;
    if ((first || tick < limit) && labelLeft > left) {
      g.marks.push_back({tick, labelLeft, mark.label});
      limit = labelLeft;
      first = false;
    }
  }
  return g;
}

DiscCapacity& GetDiscCapacity() {
  static DiscCapacity capacity;
  return capacity;
}

bool ParseMeterText(const std::string& text, long& used, long& meterSize) {
  return std::sscanf(text.c_str(), "%ld %ld", &used, &meterSize) == 2;
}

CMeterStatusBar::CMeterStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName("StatusBar");
  setSizeGripEnabled(false);  // the bar draws its own handle
  prompt_ = new QLabel(this);
  prompt_->setObjectName("pane0");
  // Texts from jobs and plug-ins show as they stand; a long one is cut at the edge, never widens the window.
  prompt_->setTextFormat(Qt::PlainText);
  prompt_->setSizePolicy(QSizePolicy::Ignored, prompt_->sizePolicy().verticalPolicy());
  addWidget(prompt_, 1);
  panes_[0] = prompt_;
  panes_[1] = new PaneWidget(this, kMeterPaneWidth);
  auto* sizeText = new QLabel(this);
  sizeText->setTextFormat(Qt::PlainText);
  sizeText->setText(QString::fromStdString(LoadResString(IDS_INDICATOR_SIZE)));
  sizeText->setMinimumWidth(sizeText->sizeHint().width());
  panes_[2] = sizeText;
  panes_[3] = new PaneWidget(this, kLightPaneWidth);
  panes_[4] = new PaneWidget(this, kResizePaneWidth);
  const UINT indicators[] = {0, IDS_INDICATOR_METER, IDS_INDICATOR_SIZE, IDS_INDICATOR_LIGHT, IDS_INDICATOR_RESIZE};
  for (int i = 1; i < kStatusPaneCount; ++i) {
    panes_[i]->setObjectName(QString("pane%1").arg(i));
    texts_[i] = LoadResString(indicators[i]);
    if (i != 2) panes_[i]->installEventFilter(this);
    addPermanentWidget(panes_[i]);
  }
  ready_ = true;
}

QColor CMeterStatusBar::FaceColor() {
  return FromColorRef(Z30_GetSysColor(Z30_COLOR_WINDOWFRAME) ? Z30_GetSysColor(Z30_COLOR_BTNHIGHLIGHT)
                                                              : Z30_GetSysColor(Z30_COLOR_BTNFACE));
}

void CMeterStatusBar::SetPaneText(int pane, const CString& text, bool update) {
  if (pane < 0 || pane >= kStatusPaneCount) return;
  texts_[pane] = text;
  if (pane == 0 || pane == 2) {
    auto* label = static_cast<QLabel*>(panes_[pane]);
    if (update) {
      label->setText(QString::fromStdString(text));
      label->repaint();
    }
    return;
  }
  if (update) panes_[pane]->repaint();
}

CString CMeterStatusBar::GetPaneText(int pane) const {
  return pane >= 0 && pane < kStatusPaneCount ? texts_[pane] : CString();
}

QRect CMeterStatusBar::GetItemRect(int pane) const {
  return pane >= 0 && pane < kStatusPaneCount ? panes_[pane]->geometry() : QRect();
}

bool CMeterStatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint) {
    auto* pane = static_cast<QWidget*>(watched);
    if (pane == panes_[1]) DrawGauge(pane);
    if (pane == panes_[3]) DrawLight(pane);
    if (pane == panes_[4]) DrawHandle(pane);
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress && watched == panes_[4]) {
    // The drawn handle sizes the window unless it is maximised.
    QWidget* top = window();
    if (top && !top->isMaximized() && top->windowHandle())
      top->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && watched == panes_[1]) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && panes_[1]->rect().contains(mouse->position().toPoint()))
      emit meterClicked();
    return true;
  }
  return QStatusBar::eventFilter(watched, event);
}

void CMeterStatusBar::DrawGauge(QWidget* pane) {
  long used = 0, ignored = 0;
  if (!ParseMeterText(texts_[1], used, ignored)) return;
  const long meterSize = GetDiscCapacity().meterSize;
  QPainter p(pane);
  QRect r = pane->rect();
  QFont font = p.font();
  font.setPointSize(8);
  p.setFont(font);
  QFontMetrics fm(font);
  GaugeGeometry g = ComputeGauge(r.left(), r.width(), used, meterSize, [&](const std::string& label) {
    return fm.horizontalAdvance(QString::fromStdString(label));
  });
  p.fillRect(r, palette().color(QPalette::Button));
  if (g.fillRight > r.left()) p.fillRect(QRect(r.left(), r.top(), g.fillRight - r.left(), r.height()), Qt::white);
  p.setPen(Qt::black);
  for (const GaugeMark& mark : g.marks) {
    int y = std::max(r.top(), (r.bottom() - fm.height() - r.top()) / 2);
    p.setPen(Qt::black);
    p.drawText(mark.labelLeft, y + fm.ascent(), QString::fromStdString(mark.label));
    p.setPen(QColor(128, 128, 128));
    p.drawLine(mark.tick, r.top(), mark.tick, r.bottom());
  }
  // The used part takes the colour; black text and grey lines stay dark.
  if (g.fillRight > r.left()) {
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p.fillRect(QRect(r.left(), r.top(), g.fillRight - r.left(), r.height()),
               g.fits ? QColor(0, 255, 0) : QColor(255, 0, 0));
  }
}

void CMeterStatusBar::DrawLight(QWidget* pane) {
  QPainter p(pane);
  p.setRenderHint(QPainter::Antialiasing);
  QRect r = pane->rect();
  p.fillRect(r, FaceColor());
  bool ok = QString::fromStdString(texts_[3]).compare("OK", Qt::CaseInsensitive) == 0;
  int d = std::min(r.width(), r.height()) - 6;
  QRect lamp(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(ok ? QColor(0, 200, 0) : QColor(220, 0, 0));
  p.drawEllipse(lamp);
}

void CMeterStatusBar::DrawHandle(QWidget* pane) {
  QPainter p(pane);
  QRect r = pane->rect();
  p.fillRect(r, FaceColor());
  QWidget* top = window();
  if (top && top->isMaximized()) return;
  QRect handle(r.right() - 11, r.bottom() - 11, 12, 12);
  for (int i = 0; i < 3; ++i) {
    int off = 3 + i * 4;
    p.setPen(QColor(255, 255, 255));
    p.drawLine(handle.right() - off, handle.bottom(), handle.right(), handle.bottom() - off);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(handle.right() - off + 1, handle.bottom(), handle.right(), handle.bottom() - off + 1);
  }
}
