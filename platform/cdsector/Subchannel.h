// The subchannel of a CD block: the Q channel's 12 bytes with their CRC, and the 96 raw P-W bytes a
// recorder takes after each 2352-byte block (bit 7 P, bit 6 Q, bits 5-0 R-W).
#pragma once

#include <cstdint>

namespace cdsector {

// CRC (x^16 + x^12 + x^5 + 1, inverted) over Q bytes 0-9, as stored in bytes 10-11.
uint16_t QCrc(const uint8_t* q);
void PutQCrc(uint8_t* q);
// 96 raw P-W bytes from the P flag, the 12 Q bytes and 96 R-W symbols (low six bits; none when null).
void InterleaveSubchannel(bool p, const uint8_t* q, const uint8_t* rw, uint8_t* out);

}  // namespace cdsector
