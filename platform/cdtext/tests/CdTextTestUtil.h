// Independent helpers for the CD-Text tests: a bit-by-bit CRC and pack builders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cdtext_test {

// CRC-16, polynomial x^16+x^12+x^5+1, initial 0, shifted bit by bit, then inverted.
inline uint16_t BitwiseCrc(const uint8_t* data, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const uint32_t in = (data[i] >> bit) & 1;
      const uint32_t top = (crc >> 15) & 1;
      crc = (crc << 1) & 0xFFFF;
      if (top ^ in) crc ^= 0x1021;
    }
  }
  return static_cast<uint16_t>(~crc);
}

// A pack from its header and up to 12 text bytes, with its CRC.
inline std::vector<uint8_t> Pack(uint8_t type, uint8_t track, uint8_t seq, uint8_t flags, const std::string& text) {
  std::vector<uint8_t> p(18, 0);
  p[0] = type;
  p[1] = track;
  p[2] = seq;
  p[3] = flags;
  for (size_t i = 0; i < text.size() && i < 12; ++i) p[4 + i] = static_cast<uint8_t>(text[i]);
  const uint16_t crc = BitwiseCrc(p.data(), 16);
  p[16] = static_cast<uint8_t>(crc >> 8);
  p[17] = static_cast<uint8_t>(crc);
  return p;
}

inline std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (const char c : hex) {
    if (c != ' ') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace cdtext_test
