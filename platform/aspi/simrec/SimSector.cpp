#include "SimSector.h"

#include <cstring>

#include "CdSector.h"
#include "SimReply.h"
#include "Subchannel.h"

namespace simrec {

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void ComposeDataSector(int32_t address, TrackKind kind, const uint8_t* user, uint8_t* sector,
                       const uint8_t* subheader) {
  std::memset(sector, 0, kCdBlockBytes);
  std::memset(sector + 1, 0xFF, 10);
  uint8_t m, s, f;
  ToMsf(address, m, s, f);
  sector[12] = ToBcd(m);
  sector[13] = ToBcd(s);
  sector[14] = ToBcd(f);
  if (kind == TrackKind::kMode2) {
    sector[15] = 2;
    if (subheader) std::memcpy(sector + 16, subheader, 8);
    std::memcpy(sector + 24, user, kUserBytes);
    PutLe32(sector + 2072, cdsector::Edc(sector + 16, 2056));
  } else {
    sector[15] = 1;
    std::memcpy(sector + 16, user, kUserBytes);
    PutLe32(sector + 2064, cdsector::Edc(sector, 2064));
  }
}

uint16_t QCrc(const uint8_t* q) { return cdsector::QCrc(q); }

void ComposeQ(int32_t address, const SimTrack& track, uint8_t* q) {
  std::memset(q, 0, 12);
  q[0] = uint8_t(track.control << 4 | 1);
  q[1] = ToBcd(track.number);
  int index = address < track.start ? 0 : 1;
  for (size_t i = 0; i < track.indexes.size(); ++i)
    if (address >= track.indexes[i]) index = int(i) + 2;
  q[2] = ToBcd(index);
  int32_t relative = address < track.start ? track.start - address : address - track.start;
  q[3] = ToBcd(relative / 4500);
  q[4] = ToBcd(relative / 75 % 60);
  q[5] = ToBcd(relative % 75);
  uint8_t m, s, f;
  ToMsf(address, m, s, f);
  q[7] = ToBcd(m);
  q[8] = ToBcd(s);
  q[9] = ToBcd(f);
  uint16_t crc = QCrc(q);
  q[10] = uint8_t(crc >> 8);
  q[11] = uint8_t(crc);
}

}  // namespace simrec
