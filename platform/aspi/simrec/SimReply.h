// What a command handler of the simulated recorder works on: the CDB, the data buffer and the outcome.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "SimRecorder.h"

namespace simrec {

struct SimRecorder::Reply {
  const uint8_t* cdb;
  int cdbLength;
  DataDir dir;
  uint8_t* data;
  uint32_t length;
  ScsiOutcome out;

  bool Failed() const { return out.status != kStatusGood; }
};

inline uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t Be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline void PutBe16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
// Appends bytes (a plain copy; GCC 12 misreads vector::insert of small vectors).
inline void AppendBytes(std::vector<uint8_t>& v, const std::vector<uint8_t>& x) {
  const size_t at = v.size();
  v.resize(at + x.size());
  if (!x.empty()) std::memcpy(v.data() + at, x.data(), x.size());
}
inline void Append16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x >> 8)); v.push_back(uint8_t(x)); }
inline void Append32(std::vector<uint8_t>& v, uint32_t x) { Append16(v, x >> 16); Append16(v, x & 0xFFFF); }
// Minutes, seconds and frames of an address (absolute time: address + 150).
inline void ToMsf(int32_t address, uint8_t& m, uint8_t& s, uint8_t& f) {
  int32_t a = address + 150;
  if (a < 0) a += 450000;  // lead-in addresses wrap to 90:00:00 and above
  m = uint8_t(a / 4500);
  s = uint8_t(a / 75 % 60);
  f = uint8_t(a % 75);
}
inline int32_t FromMsf(uint8_t m, uint8_t s, uint8_t f) {
  int32_t a = (m * 60 + s) * 75 + f;
  if (m >= 90) a -= 450000;
  return a - 150;
}
inline uint8_t ToBcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }
inline int FromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 15); }

}  // namespace simrec
