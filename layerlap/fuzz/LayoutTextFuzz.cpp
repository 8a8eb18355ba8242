// libFuzzer target: any bytes as a skin's layout text, read as the skinned windows read it: strings,
// numbers, pairs, rectangles, colours and the window shape of the first section the text names.
#include <algorithm>
#include <cstdint>
#include <string>

#include <QRegion>
#include <QSize>

#include "FuzzScratch.h"
#include "LayoutText.h"
#include "SkinWidgets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/Layout.Fuzz";
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!WriteFuzzInput(path, data, size)) return 0;
  ForgetLayoutTexts();
  std::string section = "MAINWINDOW";
  const size_t open = text.find('['), close = text.find(']', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && close != std::string::npos && close - open < 64)
    section = text.substr(open + 1, close - open - 1);
  GetLayoutString("Global", "Signature", "", path);
  GetLayoutString(section, "Bitmap", "", path, 8);
  GetLayoutInt(section, "Rectangles", 0, path);
  GetLayoutColor(section, "Color", kNoColor, path);
  LayoutPoint pos, size2;
  GetLayoutPair(section, "Pos", pos, path);
  GetLayoutPair(section, "Size", size2, path);
  LayoutRect r{};
  GetLayoutQuad(section, "R0", r, path);
  const QSize window(std::clamp(size2.x, 0, 4096), std::clamp(size2.y, 0, 4096));
  const QRegion region = LayoutRegion(path, section, window);
  if (!region.isEmpty() && !QRect(QPoint(0, 0), window).contains(region.boundingRect()))
    __builtin_trap();  // the shape lies inside the window
  return 0;
}
