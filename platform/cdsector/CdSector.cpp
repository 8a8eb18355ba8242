/*
 * Builds 2352-byte CD sectors in a buffer of the caller's. Each encoder writes sync and header
 * first, then the user data, then the checksum and parity its mode has, because each later field
 * is computed over bytes already in place. The CRC, Galois field and scrambler tables sit in one
 * shared read-only object, filled at first use. Scrambling is a separate last step that no encoder
 * takes itself.
 */
#include "CdSector.h"

#include <array>
#include <cstring>

namespace cdsector {

namespace {

// Two decimal digits in one byte, so v must be 0 to 99: 16 gives 0x16.
uint8_t Bcd(int v) { return uint8_t(v / 10 << 4 | v % 10); }

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct Tables {
  std::array<uint32_t, 256> edc{};
  std::array<uint8_t, 256> times2{};    // x * alpha in GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1
  std::array<uint8_t, 256> divide3{};   // x / (alpha + 1)
  std::array<uint8_t, kSectorBytes> scramble{};
};

const Tables& T() {
  static const Tables t = [] {
    Tables t;
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t e = i;
      for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
      t.edc[i] = e;
      const uint8_t twice = uint8_t((i << 1) ^ ((i & 0x80) ? 0x11D : 0));
      t.times2[i] = twice;
      // Since i ^ twice is i times (alpha + 1), this fills the inverse table; the product differs
      // for each i, so no entry is left out. For i = 1, twice is 2 and divide3[3] = 1.
      t.divide3[i ^ twice] = uint8_t(i);
    }
    // Bits leave the 15-bit register lowest first. Entries 0 to 11 stay zero, as the sync is not
    // scrambled.
    unsigned reg = 1;
    for (int i = 12; i < kSectorBytes; ++i) {
      uint8_t value = 0;
      for (int bit = 0; bit < 8; ++bit) {
        value |= uint8_t((reg & 1) << bit);
        const unsigned feedback = (reg ^ (reg >> 1)) & 1;
        reg = (reg >> 1) | (feedback << 14);
      }
      t.scramble[size_t(i)] = value;
    }
    return t;
  }();
  return t;
}

// One parity family: major codewords of minor bytes each, walking the 2064 bytes (1032 words, the two
// bytes of a word in separate codewords) from the header on.
void Parity(const uint8_t* src, int majorCount, int minorCount, int majorMult, int minorInc, uint8_t* dest) {
  const Tables& t = T();
  const int size = majorCount * minorCount;
  for (int major = 0; major < majorCount; ++major) {
    int index = (major >> 1) * majorMult + (major & 1);
    uint8_t a = 0, b = 0;
    for (int minor = 0; minor < minorCount; ++minor) {
      const uint8_t v = src[index];
      index += minorInc;
      // One subtraction is enough, as both index and minorInc are below size. Q diagonals need
      // this wrap.
      if (index >= size) index -= size;
      a ^= v;
      b ^= v;
      a = t.times2[a];
    }
    // Solves the two check equations for the parity bytes p and q: p ^ q = b and 3p = 2a ^ b in
    // the field, hence the division by alpha + 1.
    a = t.divide3[t.times2[a] ^ b];
    dest[major] = a;
    dest[major + majorCount] = uint8_t(a ^ b);
  }
}

}  // namespace

uint32_t Edc(const uint8_t* data, size_t bytes) {
  const Tables& t = T();
  uint32_t edc = 0;
  for (size_t i = 0; i < bytes; ++i) edc = (edc >> 8) ^ t.edc[(edc ^ data[i]) & 0xFF];
  return edc;
}

void FillEcc(uint8_t* sector) {
  Parity(sector + 12, 86, 24, 2, 86, sector + 2076);
  // Q runs over 52 * 43 = 2236 bytes, the 2064 of P and its 172 parity bytes, so P must be filled
  // first.
  Parity(sector + 12, 52, 43, 86, 88, sector + 2248);
}

void Scramble(uint8_t* sector) {
  const Tables& t = T();
  for (int i = 12; i < kSectorBytes; ++i) sector[i] ^= t.scramble[size_t(i)];
}

void PutHeader(uint8_t* sector, int32_t lba, uint8_t mode) {
  std::memset(sector, 0, 16);
  std::memset(sector + 1, 0xFF, 10);
  int32_t a = lba + 150;
  // Addresses before -150 count back from 100 minutes: -151 becomes 449999, which is 99:59:74.
  if (a < 0) a += 450000;
  sector[12] = Bcd(a / 4500);
  sector[13] = Bcd(a / 75 % 60);
  sector[14] = Bcd(a % 75);
  sector[15] = mode;
}

void EncodeMode1(int32_t lba, const uint8_t* user, uint8_t* sector) {
  PutHeader(sector, lba, 1);
  std::memcpy(sector + 16, user, 2048);
  PutLe32(sector + 2064, Edc(sector, 2064));
  // The parity covers these eight bytes too, so they are cleared before FillEcc.
  std::memset(sector + 2068, 0, 8);
  FillEcc(sector);
}

void FillSubheader(uint8_t* subheader, uint8_t file, uint8_t channel, uint8_t submode, uint8_t coding) {
  subheader[0] = subheader[4] = file;
  subheader[1] = subheader[5] = channel;
  subheader[2] = subheader[6] = submode;
  subheader[3] = subheader[7] = coding;
}

void EncodeMode2Form1(int32_t lba, const uint8_t* subheader, const uint8_t* user, uint8_t* sector) {
  PutHeader(sector, lba, 2);
  std::memcpy(sector + 16, subheader, 8);
  std::memcpy(sector + 24, user, 2048);
  // The EDC starts at the subheader, leaving out sync and header, and must be stored before
  // FillEcc, which covers it.
  PutLe32(sector + 2072, Edc(sector + 16, 2056));
  // The parity of a Mode 2 sector leaves the header out: it is computed over a zero header.
  uint8_t header[4];
  std::memcpy(header, sector + 12, 4);
  std::memset(sector + 12, 0, 4);
  FillEcc(sector);
  std::memcpy(sector + 12, header, 4);
}

void EncodeMode2Form2(int32_t lba, const uint8_t* subheader, const uint8_t* user, uint8_t* sector) {
  PutHeader(sector, lba, 2);
  std::memcpy(sector + 16, subheader, 8);
  std::memcpy(sector + 24, user, 2324);
  PutLe32(sector + 2348, Edc(sector + 16, 2332));
}

void EncodeMode2(int32_t lba, const uint8_t* user, uint8_t* sector) {
  PutHeader(sector, lba, 2);
  std::memcpy(sector + 16, user, 2336);
}

}  // namespace cdsector
