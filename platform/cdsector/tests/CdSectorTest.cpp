// Sectors checked against references worked out here from the code's definitions: the EDC from its
// generator polynomial bit by bit, the P and Q parity by their check equations in GF(2^8), the scrambler's
// first bytes, and the Q CRC of a known frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CdSector.h"
#include "Subchannel.h"

namespace {

// EDC bit by bit: the product of the two generator factors, taken least significant bit first.
uint32_t EdcByBits(const uint8_t* data, size_t bytes) {
  uint64_t product = 0;
  const uint64_t a = 0x18005, b = 0x10007;  // x^16+x^15+x^2+1, x^16+x^2+x+1
  for (int i = 0; i <= 16; ++i)
    if (b >> i & 1) product ^= a << i;
  uint32_t reflected = 0;
  for (int i = 0; i < 32; ++i)
    if (product >> i & 1) reflected |= 1u << (31 - i);
  uint32_t crc = 0;
  for (size_t i = 0; i < bytes; ++i)
    for (int bit = 0; bit < 8; ++bit) {
      const bool in = ((data[i] >> bit) ^ crc) & 1;
      crc >>= 1;
      if (in) crc ^= reflected;
    }
  return crc;
}

uint8_t GfMul(uint8_t x, uint8_t y) {
  uint8_t r = 0;
  while (y) {
    if (y & 1) r ^= x;
    x = uint8_t((x << 1) ^ ((x & 0x80) ? 0x1D : 0));
    y >>= 1;
  }
  return r;
}

// Both syndromes of a codeword c_0..c_{n-1}: sum c_k and sum alpha^(n-1-k) c_k.
bool Syndromes(const std::vector<uint8_t>& c) {
  uint8_t s0 = 0, s1 = 0;
  for (uint8_t v : c) {
    s0 ^= v;
    s1 = uint8_t(GfMul(s1, 2) ^ v);
  }
  return s0 == 0 && s1 == 0;
}

// Byte h of word w of the 1170 words from the header on.
uint8_t Word(const uint8_t* sector, int w, int h) { return sector[12 + 2 * w + h]; }

void ExpectParity(const uint8_t* sector) {
  for (int h = 0; h < 2; ++h) {
    for (int n = 0; n < 43; ++n) {  // P: columns of 24 words, parity words 1032+n and 1075+n
      std::vector<uint8_t> c;
      for (int k = 0; k < 26; ++k) c.push_back(Word(sector, n + 43 * k, h));
      EXPECT_TRUE(Syndromes(c)) << "P " << n << "/" << h;
    }
    for (int m = 0; m < 26; ++m) {  // Q: diagonals of 43 words, parity words 1118+m and 1144+m
      std::vector<uint8_t> c;
      for (int k = 0; k < 43; ++k) c.push_back(Word(sector, (43 * m + 44 * k) % 1118, h));
      c.push_back(Word(sector, 1118 + m, h));
      c.push_back(Word(sector, 1144 + m, h));
      EXPECT_TRUE(Syndromes(c)) << "Q " << m << "/" << h;
    }
  }
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::vector<uint8_t> Pattern(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + size_t(seed) * 7 + (i >> 8));
  return v;
}

TEST(CdSectorTest, Mode1SectorHasHeaderEdcAndParity) {
  const auto user = Pattern(2048, 1);
  uint8_t s[cdsector::kSectorBytes];
  cdsector::EncodeMode1(16, user.data(), s);  // 00:02:16
  const uint8_t head[16] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x00, 0x02, 0x16, 1};
  EXPECT_EQ(std::memcmp(s, head, 16), 0);
  EXPECT_EQ(std::memcmp(s + 16, user.data(), 2048), 0);
  EXPECT_EQ(Le32(s + 2064), EdcByBits(s, 2064));
  for (int i = 2068; i < 2076; ++i) EXPECT_EQ(s[i], 0) << i;
  ExpectParity(s);
  // A changed byte breaks the parity: the check above is not trivially met.
  s[100] ^= 1;
  uint8_t fresh[cdsector::kSectorBytes];
  std::memcpy(fresh, s, sizeof fresh);
  cdsector::FillEcc(fresh);
  EXPECT_NE(std::memcmp(fresh + 2076, s + 2076, 276), 0);
}

TEST(CdSectorTest, Mode2FormsKeepTheirEdcAndParityOverAZeroHeader) {
  const uint8_t sub[8] = {1, 2, 0x08, 0, 1, 2, 0x08, 0};
  const auto user = Pattern(2324, 2);
  uint8_t s[cdsector::kSectorBytes];
  cdsector::EncodeMode2Form1(-150 + 4500 * 10, sub, user.data(), s);  // 10:00:00
  EXPECT_EQ(s[12], 0x10);
  EXPECT_EQ(s[15], 2);
  EXPECT_EQ(Le32(s + 2072), EdcByBits(s + 16, 2056));
  uint8_t zeroHeader[cdsector::kSectorBytes];
  std::memcpy(zeroHeader, s, sizeof s);
  std::memset(zeroHeader + 12, 0, 4);
  ExpectParity(zeroHeader);

  cdsector::EncodeMode2Form2(0, sub, user.data(), s);
  EXPECT_EQ(std::memcmp(s + 24, user.data(), 2324), 0);
  EXPECT_EQ(Le32(s + 2348), EdcByBits(s + 16, 2332));
}

TEST(CdSectorTest, ScramblerSequenceAndItsInverse) {
  uint8_t s[cdsector::kSectorBytes] = {};
  cdsector::Scramble(s);
  const uint8_t first[16] = {0x01, 0x80, 0x00, 0x60, 0x00, 0x28, 0x00, 0x1E,
                             0x80, 0x08, 0x60, 0x06, 0xA8, 0x02, 0xFE, 0x81};
  EXPECT_EQ(std::memcmp(s + 12, first, 16), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s[i], 0);  // the sync stays as it is
  cdsector::Scramble(s);
  for (uint8_t b : s) EXPECT_EQ(b, 0);
}

TEST(CdSectorTest, QCrcAndInterleavedSubchannel) {
  // Track 1 index 1 at 00:00:00 relative, 00:02:00 absolute; CRC from x^16 + x^12 + x^5 + 1 bit by bit.
  uint8_t q[12] = {0x01, 0x01, 0x01, 0, 0, 0, 0, 0x00, 0x02, 0x00};
  uint16_t crc = 0;
  for (int i = 0; i < 80; ++i) {
    const bool in = ((q[i / 8] >> (7 - i % 8)) & 1) ^ (crc >> 15);
    crc = uint16_t(crc << 1);
    if (in) crc ^= 0x1021;
  }
  cdsector::PutQCrc(q);
  EXPECT_EQ(uint16_t(q[10] << 8 | q[11]), uint16_t(~crc));
  std::vector<uint8_t> rw(96, 0xFF), out(96);
  cdsector::InterleaveSubchannel(true, q, rw.data(), out.data());
  for (int i = 0; i < 96; ++i) {
    EXPECT_EQ(out[size_t(i)] & 0x80, 0x80);
    EXPECT_EQ(bool(out[size_t(i)] & 0x40), bool(q[i / 8] & (0x80 >> (i % 8)))) << i;
    EXPECT_EQ(out[size_t(i)] & 0x3F, 0x3F);
  }
}

}  // namespace
