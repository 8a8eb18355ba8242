// Packs as R-W subchannel symbols of the lead-in and back.
#include <array>
#include <map>
#include <numeric>

#include "cdtext.h"

namespace cdtext {
namespace {

void PackToSymbols(const uint8_t* pack, uint8_t* symbols) {
  // 18 bytes = 144 bits = 24 symbols of 6 bits: every 3 bytes make 4 symbols.
  for (size_t g = 0; g < kPackBytes / 3; ++g) {
    const uint32_t bits = (uint32_t(pack[3 * g]) << 16) | (uint32_t(pack[3 * g + 1]) << 8) | pack[3 * g + 2];
    for (size_t k = 0; k < 4; ++k) symbols[4 * g + k] = static_cast<uint8_t>((bits >> (18 - 6 * k)) & 0x3F);
  }
}

void SymbolsToPack(const uint8_t* symbols, uint8_t* pack) {
  for (size_t g = 0; g < kPackBytes / 3; ++g) {
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) bits = (bits << 6) | (symbols[4 * g + k] & 0x3F);
    pack[3 * g] = static_cast<uint8_t>(bits >> 16);
    pack[3 * g + 1] = static_cast<uint8_t>(bits >> 8);
    pack[3 * g + 2] = static_cast<uint8_t>(bits);
  }
}

}  // namespace

std::vector<uint8_t> PacksToSubchannel(const uint8_t* packs, size_t bytes) {
  if (packs == nullptr || bytes == 0 || bytes % kPackBytes != 0) return {};
  const size_t count = bytes / kPackBytes;
  // Repeat the sequence until it fills whole blocks of four packs.
  const size_t repeats = kPacksPerSubchannelBlock / std::gcd(count, kPacksPerSubchannelBlock);
  std::vector<uint8_t> out(count * repeats * kSymbolsPerPack);
  for (size_t i = 0; i < count * repeats; ++i) {
    PackToSymbols(packs + (i % count) * kPackBytes, out.data() + i * kSymbolsPerPack);
  }
  return out;
}

std::vector<uint8_t> SubchannelToPacks(const uint8_t* data, size_t bytes) {
  if (data == nullptr) return {};
  std::map<int, std::array<uint8_t, kPackBytes>> byKey;  // block * 256 + sequence number
  for (size_t off = 0; off + kSymbolsPerPack <= bytes; off += kSymbolsPerPack) {
    std::array<uint8_t, kPackBytes> pack;
    SymbolsToPack(data + off, pack.data());
    if (!PackCrcValid(pack.data())) continue;
    const int key = ((pack[3] >> 4) & 0x7) * 256 + pack[2];
    byKey.emplace(key, pack);
  }
  std::vector<uint8_t> out;
  out.reserve(byKey.size() * kPackBytes);
  for (const auto& [key, pack] : byKey) out.insert(out.end(), pack.begin(), pack.end());
  return out;
}

}  // namespace cdtext
