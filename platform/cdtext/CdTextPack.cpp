// Pack CRC, the READ TOC prefix and the items of a block.
#include <algorithm>

#include "cdtext.h"

namespace cdtext {
namespace {

constexpr uint16_t kCrcPolynomial = 0x1021;  // x^16 + x^12 + x^5 + 1

struct CrcTable {
  uint16_t v[256];
  constexpr CrcTable() : v() {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ kCrcPolynomial : c << 1);
      v[i] = c;
    }
  }
};
constexpr CrcTable kCrcTable;

}  // namespace

bool IsTextPackType(uint8_t packType) {
  return (packType >= kTitle && packType <= kDiscId) || packType == kUpcIsrc;
}

uint16_t PackCrc(const uint8_t* pack) {
  uint16_t crc = 0;
  for (size_t i = 0; i < kPackBytes - 2; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable.v[((crc >> 8) ^ pack[i]) & 0xFF]);
  }
  return static_cast<uint16_t>(~crc);
}

bool PackCrcValid(const uint8_t* pack) {
  const uint16_t crc = PackCrc(pack);
  return pack[16] == (crc >> 8) && pack[17] == (crc & 0xFF);
}

std::vector<uint8_t> AddReadTocPrefix(const uint8_t* packs, size_t bytes) {
  if (bytes > kMaxPrefixedPackBytes) return {};
  std::vector<uint8_t> out(4 + bytes);
  const size_t length = bytes + 2;
  out[0] = static_cast<uint8_t>(length >> 8);
  out[1] = static_cast<uint8_t>(length);
  std::copy_n(packs, bytes, out.begin() + 4);
  return out;
}

bool StripReadTocPrefix(const uint8_t* block, size_t blockBytes, const uint8_t** packs, size_t* packBytes) {
  if (block == nullptr || blockBytes < 4) return false;
  const size_t length = (size_t(block[0]) << 8) | block[1];
  if (length < 2 || length - 2 > blockBytes - 4) return false;
  *packs = block + 4;
  *packBytes = length - 2;
  return true;
}

const std::string& Block::Text(uint8_t packType, uint8_t track) const {
  static const std::string kEmpty;
  for (const TextItem& item : items) {
    if (item.packType == packType && item.track == track) return item.text;
  }
  return kEmpty;
}

void Block::SetText(uint8_t packType, uint8_t track, std::string text) {
  auto pos = std::find_if(items.begin(), items.end(), [&](const TextItem& item) {
    return item.packType > packType || (item.packType == packType && item.track >= track);
  });
  if (pos != items.end() && pos->packType == packType && pos->track == track) {
    pos->text = std::move(text);
  } else {
    items.insert(pos, TextItem{packType, track, std::move(text)});
  }
}

}  // namespace cdtext
