#include "DibDecoder.h"

#include <bit>
#include <limits>

namespace {

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct DibHeader {
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // negative: top row first
  uint32_t planes = 0;
  uint32_t bitCount = 0;
  uint32_t compression = kBiRgb;
  uint32_t colorsUsed = 0;
  uint32_t masks[3] = {0, 0, 0};
  bool masksInHeader = false;
};

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

bool ReadHeader(const uint8_t* dib, size_t size, DibHeader& h, std::string* error) {
  if (!dib || size < 4) return Fail(error, "no bitmap header");
  h.headerSize = Get32(dib);
  if (h.headerSize == kCoreHeaderSize) {
    if (size < kCoreHeaderSize) return Fail(error, "truncated bitmap header");
    h.width = Get16(dib + 4);
    h.height = Get16(dib + 6);
    h.planes = Get16(dib + 8);
    h.bitCount = Get16(dib + 10);
    return true;
  }
  // BITMAPINFOHEADER and its successors (with masks, with alpha mask, version 4 and 5).
  if (h.headerSize != 40 && h.headerSize != 52 && h.headerSize != 56 && h.headerSize != 108 &&
      h.headerSize != 124)
    return Fail(error, "unknown bitmap header kind");
  if (size < h.headerSize) return Fail(error, "truncated bitmap header");
  h.width = int32_t(Get32(dib + 4));
  h.height = int32_t(Get32(dib + 8));
  h.planes = Get16(dib + 12);
  h.bitCount = Get16(dib + 14);
  h.compression = Get32(dib + 16);
  h.colorsUsed = Get32(dib + 32);
  if (h.headerSize >= 52) {
    for (int i = 0; i < 3; ++i) h.masks[i] = Get32(dib + 40 + 4 * i);
    h.masksInHeader = true;
  }
  return true;
}

uint32_t ColorCountOf(const DibHeader& h) {
  if (h.colorsUsed != 0) return h.colorsUsed;
  if (h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8) return 1u << h.bitCount;
  return 0;
}

uint32_t TableEntrySize(const DibHeader& h) { return h.headerSize == kCoreHeaderSize ? 3 : 4; }

// Offset of the colour table: after the header, and after the three masks a plain info header carries
// ahead of the table in bit-field pictures.
uint64_t TableOffset(const DibHeader& h) {
  uint64_t offset = h.headerSize;
  if (h.compression == kBiBitfields && !h.masksInHeader) offset += 12;
  return offset;
}

std::vector<DibColor> ReadTable(const uint8_t* dib, const DibHeader& h, uint32_t count) {
  std::vector<DibColor> table(count);
  const uint32_t entry = TableEntrySize(h);
  const uint8_t* p = dib + TableOffset(h);
  for (uint32_t i = 0; i < count; ++i, p += entry) table[i] = DibColor{p[2], p[1], p[0]};
  return table;
}

// One colour channel of a bit-field pixel, widened to 8 bits by repeating its bits (as the display
// drivers do: 5 bits abcde become abcdeabc).
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;
  uint8_t Scale(uint32_t pixel) const {
    const uint64_t v = (pixel & mask) >> shift;
    if (width >= 8) return uint8_t(v >> (width - 8));
    uint64_t r = 0;
    int filled = 0;
    while (filled < 8) {
      r = (r << width) | v;
      filled += width;
    }
    return uint8_t(r >> (filled - 8));
  }
};

bool MakeChannel(uint32_t mask, Channel& c) {
  if (mask == 0) return false;
  c.mask = mask;
  c.shift = std::countr_zero(mask);
  uint32_t run = mask >> c.shift;
  if ((run & (run + 1)) != 0) return false;  // not one contiguous run of bits
  c.width = std::popcount(run);
  return true;
}

}  // namespace

bool DibColorCount(const uint8_t* dib, size_t size, uint32_t& count) {
  DibHeader h;
  if (!ReadHeader(dib, size, h, nullptr)) return false;
  count = ColorCountOf(h);
  return true;
}

std::vector<DibColor> DibPalette(const uint8_t* dib, size_t size) {
  DibHeader h;
  if (!ReadHeader(dib, size, h, nullptr) || h.bitCount >= 9) return {};
  const uint32_t count = ColorCountOf(h);
  if (count == 0 || count > 256) return {};
  if (TableOffset(h) + uint64_t(count) * TableEntrySize(h) > size) return {};
  return ReadTable(dib, h, count);
}

bool DecodePackedDib(const uint8_t* dib, size_t size, DibImage& out, std::string* error,
                     const DibColorSwap* swap) {
  DibHeader h;
  if (!ReadHeader(dib, size, h, error)) return false;
  if (h.planes != 1) return Fail(error, "bitmap with more than one plane");
  const uint32_t bits = h.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail(error, "unsupported bits per pixel");
  if (h.compression == kBiBitfields) {
    if (bits != 16 && bits != 32) return Fail(error, "bit-field masks on a palette or 24-bit picture");
  } else if (h.compression != kBiRgb) {
    return Fail(error, "compressed bitmaps are not supported");
  }
  const bool topDown = h.height < 0;
  const uint64_t width = uint64_t(h.width < 0 ? 0 : h.width);
  const uint64_t height = uint64_t(topDown ? -h.height : h.height);
  if (width == 0 || height == 0) return Fail(error, "empty bitmap");
  if (width > kDibMaxPixels || height > kDibMaxPixels || width * height > kDibMaxPixels)
    return Fail(error, "bitmap too large");

  const uint32_t count = ColorCountOf(h);
  if (bits <= 8 && count > 256) return Fail(error, "colour table too large");
  const uint64_t tableOffset = TableOffset(h);
  const uint64_t bitsOffset = tableOffset + uint64_t(count) * TableEntrySize(h);
  const uint64_t stride = ((width * bits + 31) / 32) * 4;
  if (bitsOffset > size || stride * height > size - bitsOffset) return Fail(error, "truncated bitmap");

  Channel red, green, blue;
  if (bits == 16 || bits == 32) {
    uint32_t masks[3];
    if (h.compression == kBiBitfields) {
      if (h.masksInHeader) {
        for (int i = 0; i < 3; ++i) masks[i] = h.masks[i];
      } else {
        for (int i = 0; i < 3; ++i) masks[i] = Get32(dib + h.headerSize + 4 * i);
      }
    } else if (bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
    if (bits == 16) {
      for (uint32_t& m : masks) {
        if (m > 0xFFFF) return Fail(error, "bit-field mask wider than the pixel");
      }
    }
    if (!MakeChannel(masks[0], red) || !MakeChannel(masks[1], green) || !MakeChannel(masks[2], blue))
      return Fail(error, "unusable bit-field masks");
  }

  DibImage image;
  image.width = int(width);
  image.height = int(height);
  image.bitCount = int(bits);
  if (count > 0 && count <= 256) image.colorTable = ReadTable(dib, h, count);
  if (swap && (bits == 4 || bits == 8)) {
    for (DibColor& c : image.colorTable) {
      if (c == swap->from) c = swap->to;
    }
  }
  image.rgba.resize(size_t(width * height * 4));

  const uint8_t* pixels = dib + bitsOffset;
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + stride * (topDown ? y : height - 1 - y);
    uint8_t* dst = image.rgba.data() + y * width * 4;
    for (uint64_t x = 0; x < width; ++x, dst += 4) {
      DibColor c;
      if (bits <= 8) {
        uint32_t index;
        if (bits == 8) {
          index = row[x];
        } else if (bits == 4) {
          index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
        } else {
          index = (row[x / 8] >> (7 - (x & 7))) & 0x01;
        }
        if (index < image.colorTable.size()) c = image.colorTable[index];  // else black
      } else if (bits == 24) {
        const uint8_t* p = row + x * 3;
        c = DibColor{p[2], p[1], p[0]};
      } else {
        const uint32_t v = bits == 16 ? Get16(row + x * 2) : Get32(row + x * 4);
        c = DibColor{red.Scale(v), green.Scale(v), blue.Scale(v)};
      }
      dst[0] = c.red;
      dst[1] = c.green;
      dst[2] = c.blue;
      dst[3] = 255;
    }
  }
  out = std::move(image);
  return true;
}

size_t PackedDibOffset(const uint8_t* file, size_t size, const char magic[2]) {
  constexpr size_t kFileHeaderSize = 14;
  if (!file || size < kFileHeaderSize + 4) return 0;
  if (file[0] != uint8_t(magic[0]) || file[1] != uint8_t(magic[1])) return 0;
  return kFileHeaderSize;
}
