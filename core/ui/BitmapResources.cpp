#include "BitmapResources.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <map>
#include <mutex>

#include "AppMessages.h"
#include "DibBitmap.h"

namespace {

std::mutex g_lock;
std::map<UINT, std::vector<uint8_t>>& Bitmaps() {
  static std::map<UINT, std::vector<uint8_t>> bitmaps;
  return bitmaps;
}

// The splash picture: a disc on a dark gradient with the program's name.
std::vector<uint8_t> MakeSplash() {
  QImage image(kSplashPictureSize, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0, QColor(18, 32, 72));
  sky.setColorAt(1, QColor(6, 10, 28));
  p.fillRect(image.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(110, 120);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(190, 200, 215));
  p.drawEllipse(centre, 80, 80);
  p.setBrush(QColor(120, 170, 230));
  p.drawPie(QRectF(centre.x() - 80, centre.y() - 80, 160, 160), 30 * 16, 60 * 16);
  p.setBrush(QColor(18, 32, 72));
  p.drawEllipse(centre, 14, 14);
  p.setPen(QColor(235, 240, 250));
  const QString name = QString::fromStdString(GetAppName().empty() ? "Tessaro" : GetAppName());
  const SplashNameLayout layout = LayOutSplashName(name);
  p.setFont(layout.font);
  p.drawText(layout.rect, layout.flags, name);
  p.end();
  return PackedDibFromImage(image);
}

// The wait animation: eight frames of a disc whose marked sector turns, on magenta.
std::vector<uint8_t> MakeWaitAnimation() {
  constexpr int kFrames = 8, kSize = kWaitAnimationFrameSize;
  const QVector<QRgb> table = {qRgb(255, 0, 255), qRgb(200, 204, 212), qRgb(60, 110, 200),
                               qRgb(90, 90, 100), qRgb(255, 255, 255)};
  QImage image(kFrames * kSize, kSize, QImage::Format_RGB32);
  image.fill(table[0]);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int f = 0; f < kFrames; ++f) {
    const QRect disc(f * kSize + 10, 10, kSize - 20, kSize - 20);
    p.setPen(QColor(table[3]));
    p.setBrush(QColor(table[1]));
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(table[2]));
    p.drawPie(disc, (90 - f * 45) * 16, 45 * 16);
    p.setBrush(QColor(table[4]));
    p.drawEllipse(disc.center(), 8, 8);
  }
  p.end();
  return PackedDibFromImage(image.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither));
}

}  // namespace

SplashNameLayout LayOutSplashName(const QString& name) {
  constexpr int kLargest = 32, kSmallestOnOneLine = 20, kSmallest = 10;  // pixels
  const int oneLine = Qt::AlignLeft | Qt::AlignVCenter, wrapped = oneLine | Qt::TextWordWrap;
  SplashNameLayout layout{QFont(), QRect(205, 50, 200, 140), oneLine};
  layout.font.setBold(true);
  auto fits = [&](int size, int flags) {
    layout.font.setPixelSize(size);
    layout.flags = flags;
    return layout.rect.contains(QFontMetrics(layout.font).boundingRect(layout.rect, flags, name));
  };
  for (int size = kLargest; size >= kSmallestOnOneLine; --size)
    if (fits(size, oneLine)) return layout;
  for (int size = kLargest; size > kSmallest; --size)
    if (fits(size, wrapped)) return layout;
  fits(kSmallest, wrapped);
  return layout;
}

void RegisterBitmapResource(UINT id, std::vector<uint8_t> packedDib) {
  std::lock_guard<std::mutex> guard(g_lock);
  Bitmaps()[id] = std::move(packedDib);
}

std::vector<uint8_t> LoadBitmapResource(UINT id) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Bitmaps().find(id);
    if (it != Bitmaps().end()) return it->second;
  }
  std::vector<uint8_t> made;
  if (id == IDB_SPLASH) made = MakeSplash();
  if (id == IDB_WAIT_ANIMATION) made = MakeWaitAnimation();
  if (!made.empty()) RegisterBitmapResource(id, made);
  return made;
}
