#include <gtest/gtest.h>

#include <string>

#include "MpegStill.h"

using namespace xtra;

namespace {

uint64_t TimeStamp(const std::string& s, size_t at) {
  auto b = [&](size_t i) { return uint64_t(uint8_t(s[at + i])); };
  return ((b(0) >> 1) & 7) << 30 | b(1) << 22 | (b(2) >> 1) << 15 | b(3) << 7 | b(4) >> 1;
}

// An elementary stream: sequence header (352 x 288, frame rate code 3), group, picture, a slice of n bytes.
std::string Stream(size_t sliceBytes, bool secondPicture) {
  std::string s("\0\0\1\xB3\x16\x01\x20\x13\xFF\xFF\xE0\x18", 12);
  s.append("\0\0\1\xB8\0\0\0\0", 8);
  s.append("\0\0\1\x00\0\x0F\xFF\xF8", 8);
  s.append("\0\0\1\x01", 4);
  s.append(sliceBytes, '\x55');
  if (secondPicture) s.append("\0\0\1\x00\0\x0F\xFF\xF8", 8);
  s.append("\0\0\1\xB7", 4);
  return s;
}

}  // namespace

TEST(MpegStill, ReaderTakesTheFirstAccessUnitAndTheSequenceHeader) {
  CMpegVideoReader r;
  ASSERT_TRUE(r.Read(Stream(100, true)));
  EXPECT_EQ(r.AccessUnit().size(), 132u);  // stops before the second picture
  EXPECT_EQ(r.horizontalSize, 352);
  EXPECT_EQ(r.verticalSize, 288);
  EXPECT_EQ(r.frameRateCode, 3);
  ASSERT_TRUE(r.Read(Stream(101, false)));
  EXPECT_EQ(r.AccessUnit().size(), 134u);  // odd count before the end code: one 0 byte added
  EXPECT_EQ(r.AccessUnit().back(), '\0');
  // A stream without any stop has no access unit.
  EXPECT_FALSE(r.Read(std::string("\0\0\1\xB3\x16\x01\x20\x13\xFF\xFF\xE0\x18\0\0\1\x00\1\2", 18)));
  EXPECT_FALSE(r.Read(std::string()));
}

TEST(MpegStill, TimeStampsFollowTheSectorClock) {
  EXPECT_EQ(StillDts(0, 2000), 2244u);
  EXPECT_EQ(FramePeriodTicks(3), 3600.0);
  EXPECT_EQ(uint64_t(FramePeriodTicks(4) + 0.5), 3003u);
  EXPECT_EQ(StillDts(0, 2294), 1200u + 2294 * 1200 / 2324 + 11 + 1);  // fits the first packet's room
  EXPECT_EQ(StillDts(0, 2294 + 2304 + 10), 1200u + 1200 + 1200 + 10 * 1200 / 2324 + 11 + 1);
}

// Every sector is one 2324-byte pack with the clock 1200 higher than the one before; the first holds the
// system header, the data packets carry stream 0xE1 with PTS and DTS in the first; the last ends with a
// padding packet and the end code, or with stuffing.
TEST(MpegStill, StillsAreCutIntoForm2Pieces) {
  struct Case {
    size_t bytes;
    size_t sectors;
    bool endCode;
  };
  const Case cases[] = {{2000, 2, true}, {2286, 2, false}, {2290, 3, true}, {10000, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string unit(c.bytes, '\x33');
    const std::string m = MuxStill(unit, 3);
    ASSERT_EQ(m.size(), c.sectors * kForm2Bytes);
    for (size_t i = 0; i < c.sectors; ++i) {
      const std::string sector = m.substr(i * kForm2Bytes, kForm2Bytes);
      EXPECT_EQ(sector.substr(0, 4), std::string("\0\0\1\xBA", 4));
      EXPECT_EQ(TimeStamp(sector, 4), 1200 * i);
      EXPECT_EQ(sector.substr(9, 3), "\x80\x1B\x91");
      if (i > 0) {
        EXPECT_EQ(sector.substr(12, 4), std::string("\0\0\1\xE1", 4));
      }
    }
    EXPECT_EQ(m.substr(12, 18), std::string("\0\0\1\xBB\0\x09\x80\x1B\x91\x01\xE1\xFF\xE1\xE0\x2E\0\0\1", 18));
    const size_t pts = m.find("\x60\x2E", kForm2Bytes) + 2;
    const uint64_t dts = StillDts(0, c.bytes);
    EXPECT_EQ(TimeStamp(m, pts + 5), dts);
    EXPECT_EQ(TimeStamp(m, pts), dts + 3600);
    EXPECT_EQ(uint8_t(m[pts]) >> 4, 3);
    EXPECT_EQ(uint8_t(m[pts + 5]) >> 4, 1);
    EXPECT_EQ(m.substr(m.size() - 4) == std::string("\0\0\1\xB9", 4), c.endCode);
  }
  // The 2000-byte still of the worked example: one packet of header, PTS, DTS and 2004 bytes.
  const std::string m = MuxStill(std::string(2000, '\x33'), 3);
  EXPECT_EQ(m.substr(kForm2Bytes + 16, 2), "\x07\xE0");  // length 12 + 2004 = 2016
  EXPECT_EQ(m.substr(kForm2Bytes + 18 + 2016, 6), std::string("\0\0\1\xBE\x01\x18", 6));  // padding of 280
}
