#include "CAnimBitmapWnd.h"

#include <QPainter>

#include "BitmapResources.h"
#include "DibBitmap.h"

CAnimBitmapWnd::CAnimBitmapWnd(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(kPeriodMs);
  connect(&timer_, &QTimer::timeout, this, &CAnimBitmapWnd::Step);
}

CAnimBitmapWnd::~CAnimBitmapWnd() { DestroyWindow(); }

BOOL CAnimBitmapWnd::Create(const QRect& rect, QWidget* parent, UINT bitmapId, int frameWidth,
                            int frameHeight, QColor background, QColor replace) {
  return CreateFromDib(rect, parent, LoadBitmapResource(bitmapId), frameWidth, frameHeight, background,
                       replace);
}

BOOL CAnimBitmapWnd::CreateFromDib(const QRect& rect, QWidget* parent, const std::vector<uint8_t>& dib,
                                   int frameWidth, int frameHeight, QColor background, QColor replace) {
  DestroyWindow();
  DibColorSwap swap{{uint8_t(replace.red()), uint8_t(replace.green()), uint8_t(replace.blue())},
                    {uint8_t(background.red()), uint8_t(background.green()), uint8_t(background.blue())}};
  const QImage image = ImageFromDib(dib.data(), dib.size(), replace.rgb() != background.rgb() ? &swap : nullptr);
  if (image.isNull() || frameWidth <= 0 || frameHeight <= 0) return FALSE;
  framesPerRow_ = image.width() / frameWidth;
  const int rows = image.height() / frameHeight;
  frameCount_ = framesPerRow_ * rows;
  if (frameCount_ < 1) return FALSE;  // not even one whole frame
  bitmap_ = QPixmap::fromImage(image);
  frameWidth_ = frameWidth;
  frameHeight_ = frameHeight;
  background_ = background;
  offset_ = QPoint((rect.width() - frameWidth) / 2, (rect.height() - frameHeight) / 2);
  frame_ = 0;
  forward_ = true;
  setParent(parent);
  setGeometry(rect);
  setWindowTitle(" ");
  alive_ = true;
  timer_.start();
  show();
  return TRUE;
}

void CAnimBitmapWnd::DestroyWindow() {
  alive_ = false;
  timer_.stop();
  bitmap_ = QPixmap();
  frameCount_ = 0;
}

int CAnimBitmapWnd::NextFrame(int index, bool& forward, int count) {
  if (count <= 1) return 0;
  if (forward) {
    ++index;
    if (index >= count - 1) forward = false;
  } else {
    --index;
    if (index <= 0) forward = true;
  }
  return index;
}

void CAnimBitmapWnd::Step() {
  if (!alive_) return;
  frame_ = NextFrame(frame_, forward_, frameCount_);
  update();
}

void CAnimBitmapWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  if (!alive_ || bitmap_.isNull()) return;
  const QRect source((frame_ % framesPerRow_) * frameWidth_, (frame_ / framesPerRow_) * frameHeight_,
                     frameWidth_, frameHeight_);
  p.drawPixmap(offset_, bitmap_, source);
}
