// The builder's raw session as an image outside readers take (tests).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// The session's user data as a 2048-byte-block image at absolute block numbers (Form 2 sectors left empty),
// its volume descriptors also at block 16 (where a reader of single-session images looks for them).
inline std::string ToIsoImage(const std::string& raw, uint32_t firstLba, uint32_t sessionStart) {
  constexpr size_t kRaw = 2352;
  std::string iso(size_t(firstLba + raw.size() / kRaw) * 2048, '\0');
  for (size_t i = 0; i < raw.size() / kRaw; ++i)
    if (!(uint8_t(raw[i * kRaw + 18]) & 0x20)) std::memcpy(iso.data() + (firstLba + i) * 2048, raw.data() + i * kRaw + 24, 2048);
  std::memcpy(iso.data() + 16 * 2048, iso.data() + (sessionStart + 16) * 2048, 4 * 2048);
  return iso;
}
