// Byte layout of the disc image file (".q9d"): header, track records, chunk heads. Every number is
// little-endian and is read and written field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace q9d {

inline constexpr char kMagic[] = "Pellmar Molvantix Glasswell File";  // 32 characters, stored without NUL
inline constexpr size_t kMagicBytes = 32;
inline constexpr uint32_t kHeaderBytes = 196;
inline constexpr uint32_t kMinHeaderBytes = 64;   // smaller headers lack the record fields
inline constexpr uint32_t kChunkListHeaderBytes = 192;  // a header of this size or less has no chunk list
inline constexpr uint64_t kAnchorOffset = 0x9800;       // CD-Text must end here
inline constexpr uint32_t kRecordOffset = 0x10000;
inline constexpr uint64_t kDataStart = 0x20000;         // records end here; data and chunks follow
inline constexpr uint32_t kRecordBytes = 44;
inline constexpr uint32_t kMaxRecordBytes = 0x1000;     // longest record size a reader steps over
inline constexpr uint32_t kChunkHeadBytes = 32;
inline constexpr uint64_t kUnsetOffset = ~uint64_t(0);
inline constexpr int kMaxTrackNumber = 99;
inline constexpr uint32_t kMaxCdTextPacks = 2048;       // eight blocks of 256 packs

// Header fields.
enum : size_t {
  kHdrSize = 32, kHdrCatalog = 36, kHdrDiscType = 49, kHdrRecordCount = 50, kHdrCdTextSize = 52,
  kHdrRecordOffset = 56, kHdrTitle = 64, kHdrAnchor = 192
};
inline constexpr size_t kCatalogBytes = 13;
inline constexpr size_t kTitleBytes = 128;

// Track record fields.
enum : size_t {
  kRecSize = 0, kRecStart = 4, kRecEnd = 8, kRecDataOffset = 12, kRecSectorSize = 20, kRecIsrc = 24,
  kRecControl = 36, kRecSession = 37, kRecTrack = 38, kRecIndex = 39, kRecCdMode = 40
};
inline constexpr size_t kIsrcBytes = 12;

// Chunk head fields.
enum : size_t { kChkSize = 0, kChkFourCC = 4, kChkDataSize = 8, kChkParam = 12, kChkNext = 16 };

// A fourcc as the programming interface passes it: the first character in the low byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kAnchorFourCC = MakeFourCC('Q', '9', 'C', 'K');
inline constexpr uint32_t kZebdFourCC = MakeFourCC('Z', 'E', 'B', 'D');

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }
inline void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) { Put32(p, uint32_t(v)); Put32(p + 4, uint32_t(v >> 32)); }

// Bytes a block of a data mode takes in the image (96 more with raw subchannel, sub mode 1 or 2); data
// mode 10 is the lead-in's CD-Text, 96 bytes a block. 0 for a mode outside the table.
uint32_t SectorSize(unsigned dataMode, unsigned subMode);
// True for a sector size SectorSize can give.
bool IsKnownSectorSize(uint32_t size);

}  // namespace q9d
