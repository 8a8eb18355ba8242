// CD sectors of ECMA-130: sync and header, EDC, the P and Q parity of the Reed-Solomon product code, the
// scrambler, and whole Mode 1 and Mode 2 sectors from their user data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdsector {

constexpr int kSectorBytes = 2352;

// EDC (CRC with (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), least significant bit first) over bytes.
uint32_t Edc(const uint8_t* data, size_t bytes);
// Fills the P parity (bytes 2076-2247) and then the Q parity (2248-2351) over bytes 12-2075.
void FillEcc(uint8_t* sector);
// XORs bytes 12-2351 with the scrambler's sequence (x^15 + x + 1, register 1 at byte 12): scrambles and
// descrambles.
void Scramble(uint8_t* sector);
// Sync pattern and header (address as minutes, seconds, frames from LBA 0 = 00:02:00, then mode).
void PutHeader(uint8_t* sector, int32_t lba, uint8_t mode);

// Mode 1: 2048 user bytes, EDC and ECC.
void EncodeMode1(int32_t lba, const uint8_t* user, uint8_t* sector);
// The 8-byte Mode 2 subheader: file number, channel, submode and coding information, written twice.
void FillSubheader(uint8_t* subheader, uint8_t file, uint8_t channel, uint8_t submode, uint8_t coding);
// Mode 2 Form 1: 8-byte subheader (twice the 4 bytes), 2048 user bytes, EDC and ECC (header taken as zero).
void EncodeMode2Form1(int32_t lba, const uint8_t* subheader, const uint8_t* user, uint8_t* sector);
// Mode 2 Form 2: subheader, 2324 user bytes and their EDC.
void EncodeMode2Form2(int32_t lba, const uint8_t* subheader, const uint8_t* user, uint8_t* sector);
// Mode 2 without forms: 2336 user bytes after the header.
void EncodeMode2(int32_t lba, const uint8_t* user, uint8_t* sector);

}  // namespace cdsector
