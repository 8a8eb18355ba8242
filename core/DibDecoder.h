// Packed device-independent bitmaps (header, colour table, pixel bits in one block of memory), as the
// program's pictures carry them: decoded into RGBA pixels and a colour table, with every size, count and
// offset checked against the block before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DibColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const DibColor&) const = default;
};

struct DibImage {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  std::vector<DibColor> colorTable;  // the table as stored (after any colour replacement)
  std::vector<uint8_t> rgba;         // width * height * 4 bytes, top row first, alpha always 255
};

// A colour table entry equal to `from` becomes `to` before the pixels are expanded (4 and 8 bits per pixel).
struct DibColorSwap {
  DibColor from;
  DibColor to;
};

// Largest picture we decode (pixels); larger headers are refused before anything is allocated.
constexpr uint64_t kDibMaxPixels = uint64_t(1) << 26;

// Colour count of a DIB: the colours-used field when non-zero, else 2, 16 or 256 for 1, 4 or 8 bits and 0
// otherwise. Returns false when the header is unreadable.
bool DibColorCount(const uint8_t* dib, size_t size, uint32_t& count);

// The colour table of a palette DIB (at most 8 bits per pixel and 1 to 256 entries); empty otherwise
// (deeper pictures, more than 256 entries, or a table that does not fit the block).
std::vector<DibColor> DibPalette(const uint8_t* dib, size_t size);

// Decodes a packed DIB: BITMAPCOREHEADER (12 bytes, 3-byte table entries) or BITMAPINFOHEADER and its
// longer successors (4-byte entries); 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or (16 and 32
// bits) with bit-field masks; bottom-up and top-down. Returns false with a reason in `error` when the
// block is truncated, too large, or of a kind we do not decode.
bool DecodePackedDib(const uint8_t* dib, size_t size, DibImage& out, std::string* error = nullptr,
                     const DibColorSwap* swap = nullptr);

// A bitmap file: two magic bytes ("BM", or "QR" for the custom splash file), 12 further header bytes,
// then a packed DIB. Returns the offset of the packed DIB (14), or 0 when the magic or length is wrong.
size_t PackedDibOffset(const uint8_t* file, size_t size, const char magic[2]);
