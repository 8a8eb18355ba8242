/*
 * Computes and stores the Q channel's CRC, and spreads the Q bits over 96 raw bytes.
 */
#include "Subchannel.h"

namespace cdsector {

uint16_t QCrc(const uint8_t* q) {
  uint16_t crc = 0;
  for (int i = 0; i < 10; ++i) {
    crc ^= uint16_t(q[i] << 8);
    for (int k = 0; k < 8; ++k) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return uint16_t(~crc);
}

void PutQCrc(uint8_t* q) {
  const uint16_t crc = QCrc(q);
  q[10] = uint8_t(crc >> 8);
  q[11] = uint8_t(crc);
}

void InterleaveSubchannel(bool p, const uint8_t* q, const uint8_t* rw, uint8_t* out) {
  for (int i = 0; i < 96; ++i) {
    // Q goes out highest bit first: i = 9 takes bit 6 of q[1].
    const bool qBit = q[i / 8] & (0x80 >> (i % 8));
    out[i] = uint8_t((p ? 0x80 : 0) | (qBit ? 0x40 : 0) | (rw ? rw[i] & 0x3F : 0));
  }
}

}  // namespace cdsector
