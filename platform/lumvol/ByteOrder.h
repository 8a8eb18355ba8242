// Explicit byte order for on-disc fields.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace lumvol {

// Each field goes as one store of the value in the wanted order (the byte-at-a-time form made the compiler
// shuffle every byte into place).
template <typename T>
inline void PutInOrder(uint8_t* p, T v, std::endian order) {
  if (order != std::endian::native) {
    if constexpr (sizeof(T) == 2) v = T(__builtin_bswap16(v));
    if constexpr (sizeof(T) == 4) v = T(__builtin_bswap32(v));
  }
  std::memcpy(p, &v, sizeof v);
}
inline void PutLe16(uint8_t* p, uint16_t v) { PutInOrder(p, v, std::endian::little); }
inline void PutBe16(uint8_t* p, uint16_t v) { PutInOrder(p, v, std::endian::big); }
inline void PutLe32(uint8_t* p, uint32_t v) { PutInOrder(p, v, std::endian::little); }
inline void PutBe32(uint8_t* p, uint32_t v) { PutInOrder(p, v, std::endian::big); }
inline void PutLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
// ISO 9660 both-byte-order fields.
inline void PutBoth16(uint8_t* p, uint16_t v) {
  PutLe16(p, v);
  PutBe16(p + 2, v);
}
inline void PutBoth32(uint8_t* p, uint32_t v) {
  PutLe32(p, v);
  PutBe32(p + 4, v);
}
inline uint16_t GetLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t GetBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace lumvol
