// libFuzzer target: any bytes as a bitmap file ("BM" or the splash's "QR") and as a packed DIB, through
// the colour count, the palette and the decoder (with and without a colour swap).
#include <cstdint>
#include <string>

#include "DibDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t colours = 0;
  DibColorCount(data, size, colours);
  DibPalette(data, size);
  DibImage image;
  std::string error;
  if (DecodePackedDib(data, size, image, &error) &&
      image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
    __builtin_trap();  // the decoder's promise: width * height * 4 bytes
  const DibColorSwap swap{{0, 0, 0}, {255, 0, 255}};
  DibImage swapped;
  DecodePackedDib(data, size, swapped, nullptr, &swap);
  for (const char* magic : {"BM", "QR"}) {
    const size_t at = PackedDibOffset(data, size, magic);
    if (at == 0 || at > size) continue;
    DibImage fromFile;
    DecodePackedDib(data + at, size - at, fromFile, &error);
  }
  return 0;
}
