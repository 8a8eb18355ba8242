// The Q channel of a session written raw, decoded block by block: the lead-in's TOC entries (each point
// with its address, three times in a row), positions in pregaps, indexes and the lead-out, and the P flag.
#include <gtest/gtest.h>

#include <map>

#include "RawLayout.h"
#include "Subchannel.h"

namespace {

using receng::RawQ;
using receng::RawSession;

int FromBcd(BYTE b) { return (b >> 4) * 10 + (b & 0x0F); }
LONG Address(const BYTE* msf) { return (FromBcd(msf[0]) * 60 + FromBcd(msf[1])) * 75 + FromBcd(msf[2]) - 150; }

RawSession TwoTracks(bool open) {
  RawSession s;
  s.leadInStart = -3000;
  s.leadOut = 1000;
  s.discType = 0x20;
  s.nextSession = open;
  s.nextProgramArea = 12400;
  s.lastLeadOut = 359849;
  s.tracks.resize(2);
  s.tracks[0] = {1, 4, -150, 0, {}, ""};
  s.tracks[1] = {2, 0, 400, 475, {600}, "DEA123456789"};
  return s;
}

TEST(RawLayoutTest, LeadInCarriesTheTocEntriesInTurn) {
  for (bool open : {false, true}) {
    const RawSession s = TwoTracks(open);
    std::map<int, LONG> points;  // point: address (or PMIN for A0/A1)
    int run = 0, last = -1;
    for (LONG lba = s.leadInStart; lba < -150; ++lba) {
      BYTE q[12];
      bool p = true;
      RawQ(s, 0, lba, q, p);
      ASSERT_EQ(uint16_t(q[10] << 8 | q[11]), cdsector::QCrc(q));
      EXPECT_FALSE(p);
      EXPECT_EQ(q[1], 0);  // track number 00: the lead-in
      const int point = q[2];
      if (point == last) {
        ++run;
      } else {
        EXPECT_TRUE(last < 0 || run == 3) << point;
        run = 1;
        last = point;
      }
      EXPECT_EQ(q[0] & 0x0F, point == 0xB0 ? 5 : 1);
      if (point == 0xA0) {
        EXPECT_EQ(q[8], 0x20);  // disc type
      }
      if (point == 0xB0) {
        EXPECT_EQ(Address(q + 3), 12400);  // the next session's program area
      }
      points[point] = point == 0xA0 || point == 0xA1 ? FromBcd(q[7]) : Address(q + 7);
    }
    std::map<int, LONG> expected = {{0xA0, 1}, {0xA1, 2}, {0xA2, 1000}, {0x01, 0}, {0x02, 475}};
    if (open) expected[0xB0] = 359849;
    EXPECT_EQ(points, expected) << open;
  }
}

TEST(RawLayoutTest, ProgramAreaPositionsAndLeadOut) {
  const RawSession s = TwoTracks(false);
  struct Case {
    size_t track;
    LONG lba;
    int tno, index;
    LONG relative;
    bool p;
  } cases[] = {{0, -150, 1, 0, 150, true}, {0, -1, 1, 0, 1, true},      {0, 0, 1, 1, 0, false},
               {1, 400, 2, 0, 75, true},   {1, 475, 2, 1, 0, false},    {1, 600, 2, 2, 125, false},
               {1, 1000, 0xAA, 1, 0, true}, {1, 1160, 0xAA, 1, 160, false}};
  for (const Case& c : cases) {
    BYTE q[12];
    bool p = false;
    RawQ(s, c.track, c.lba, q, p);
    EXPECT_EQ(q[0] & 0x0F, 1) << c.lba;
    EXPECT_EQ(c.tno == 0xAA ? q[1] : FromBcd(q[1]), c.tno) << c.lba;
    EXPECT_EQ(FromBcd(q[2]), c.index) << c.lba;
    EXPECT_EQ(Address(q + 3) + 150, c.relative) << c.lba;
    EXPECT_EQ(Address(q + 7), c.lba) << c.lba;
    EXPECT_EQ(p, c.p) << c.lba;
  }
}

TEST(RawLayoutTest, IsrcFramesOnlyInsideTheirTrack) {
  const RawSession s = TwoTracks(false);
  int isrc = 0;
  for (LONG lba = 400; lba < 1000; ++lba) {
    BYTE q[12];
    bool p = false;
    RawQ(s, 1, lba, q, p);
    if ((q[0] & 0x0F) != 3) continue;
    ++isrc;
    EXPECT_GT(lba, 475);  // never in the pause, never on the track's first block
    EXPECT_NE(lba, 600);
    EXPECT_EQ(q[1] >> 2, 'D' - 'A' + 17);  // country and owner in 6-bit codes
    EXPECT_EQ(q[4] >> 2, 2);  // the fifth character, '2'
    EXPECT_EQ(q[5], 0x34);  // year and serial as digits: "3456789"
    EXPECT_EQ(q[8] >> 4, 9);
  }
  EXPECT_GE(isrc, 5);
}

}  // namespace
