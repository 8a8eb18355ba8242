// Byte layout of the image index file ("scSC"): a 284-byte header naming the image data file, then records
// that describe a data track run by run. Little-endian, read and written field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace scsc {

inline constexpr uint32_t kMagic = 0x43536373;  // the bytes "scSC"
inline constexpr uint32_t kHeaderBytes = 284;
inline constexpr size_t kHdrMagic = 0, kHdrSize = 4, kHdrValue = 8, kHdrImagePath = 12;
inline constexpr size_t kImagePathBytes = 272;

inline constexpr size_t kRecordHeadBytes = 16;
inline constexpr size_t kRecLength = 0, kRecType = 2, kRecStart = 4, kRecBytes = 8, kRecValue = 12;
// Type 1 records carry the source path from kRecValue on, zero-terminated; the record length is 16 plus
// the path's length.
inline constexpr size_t kMaxSourcePath = 4096;

enum : uint16_t {
  kTypeImage = 0,     // the next bytes of the image data file
  kTypeSource = 1,    // a source file, by path
  kTypeRunOut = 2,    // zero blocks
  kTypeFill = 3,      // fill blocks (a source that could not be opened)
  kTypePlugin = 4,    // a plug-in node's data, by node id
  kTypeProgram = 5,   // a program-supplied node's data (boot image, split file part), by node id
};

inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace scsc
