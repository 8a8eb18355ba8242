#include "DibBitmap.h"

#include <QGuiApplication>

QVector<QRgb> CreatePaletteFromDib(const uint8_t* dib, size_t size) {
  QVector<QRgb> palette;
  for (const DibColor& c : DibPalette(dib, size)) palette.push_back(qRgb(c.red, c.green, c.blue));
  return palette;
}

QImage ImageFromDib(const uint8_t* dib, size_t size, const DibColorSwap* swap) {
  DibImage decoded;
  if (!DecodePackedDib(dib, size, decoded, nullptr, swap)) return QImage();
  QImage image(decoded.width, decoded.height, QImage::Format_RGBA8888);
  if (image.isNull()) return image;
  const size_t rowBytes = size_t(decoded.width) * 4;
  for (int y = 0; y < decoded.height; ++y) {
    std::copy_n(decoded.rgba.data() + rowBytes * size_t(y), rowBytes, image.scanLine(y));
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

QPixmap CreateBitmapFromDib(const uint8_t* dib, size_t size, const QVector<QRgb>* /*palette*/) {
  if (!dib || !qGuiApp) return QPixmap();
  QImage image = ImageFromDib(dib, size);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> PackedDibFromImage(const QImage& source) {
  if (source.isNull()) return {};
  const bool indexed = source.format() == QImage::Format_Indexed8;
  const QImage image = indexed ? source : source.convertToFormat(QImage::Format_RGB32);
  const uint32_t bits = indexed ? 8 : 24;
  const size_t colors = indexed ? size_t(image.colorCount()) : 0;
  const size_t w = size_t(image.width()), h = size_t(image.height());
  const size_t stride = ((w * bits + 31) / 32) * 4;
  std::vector<uint8_t> dib(40 + colors * 4 + stride * h, 0);
  Put32(dib, 0, 40);
  Put32(dib, 4, uint32_t(w));
  Put32(dib, 8, uint32_t(h));
  Put16(dib, 12, 1);
  Put16(dib, 14, bits);
  Put32(dib, 20, uint32_t(stride * h));
  Put32(dib, 32, uint32_t(colors));
  for (size_t i = 0; i < colors; ++i) {
    const QRgb c = image.color(int(i));
    dib[40 + i * 4] = uint8_t(qBlue(c));
    dib[40 + i * 4 + 1] = uint8_t(qGreen(c));
    dib[40 + i * 4 + 2] = uint8_t(qRed(c));
  }
  uint8_t* pixels = dib.data() + 40 + colors * 4;
  for (size_t y = 0; y < h; ++y) {
    uint8_t* row = pixels + stride * (h - 1 - y);  // bottom row first
    const uchar* line = image.constScanLine(int(y));
    if (indexed) {
      std::copy_n(line, w, row);
    } else {
      const QRgb* px = reinterpret_cast<const QRgb*>(line);
      for (size_t x = 0; x < w; ++x) {
        row[x * 3] = uint8_t(qBlue(px[x]));
        row[x * 3 + 1] = uint8_t(qGreen(px[x]));
        row[x * 3 + 2] = uint8_t(qRed(px[x]));
      }
    }
  }
  return dib;
}
