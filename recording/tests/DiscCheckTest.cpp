// The disc check as a table: medium kinds against the project's tracks, address, space, tracks and the
// disc's own state; a disc out of the drive is never accepted.
#include <gtest/gtest.h>

#include "DiscCheck.h"

namespace {

// Fields not named here stay zero. A next address of -1 stands for a disc that takes no more data,
// as in closedCdr.
_DISC_EX Disc(BYTE type, LONG next, BYTE sessions, BYTE complete, BYTE tracks = 0, LONG leadOut = 359849) {
  _DISC_EX d{};
  d.mediumType = type;
  d.nextWritable = next;
  d.sessions = sessions;
  d.completeSessions = complete;
  d.tracks = tracks;
  d.leadOut = leadOut;
  return d;
}

}  // namespace

// Each row gives the disc, the tray state, the request and the context, then the expected result.
// A request's address, size and track count of -1 ask for nothing. With 359849 blocks free, 359850
// is one too many, while a bonus of 100 raises the limit to 359949 and lets 359900 pass. Three
// tracks on the disc and 97 more make 100, over a CD's limit of 99.
TEST(DiscCheck, Table) {
  const _DISC_EX blankCdr = Disc(0, 0, 1, 0), openCdr = Disc(0, 20000, 2, 1, 3), closedCdr = Disc(0, -1, 1, 1, 2);
  const _DISC_EX dvdr = Disc(4, 0, 1, 0), dvdPlusR = Disc(11, 0, 1, 0), ddcd = Disc(8, 0, 1, 0), unformatted = Disc(2, 0, 0, 0);
  const struct {
    const char* name;
    _DISC_EX disc;
    int tray;
    DiscCheckRequest q;
    DiscCheckContext c;
    bool accepted;
    UINT refusal, warning;
    bool mayContinue;
  } cases[] = {
      {"blank CD-R, no requirements", blankCdr, TRAY_LOADED, {}, {}, true, 0, 0, true},
      {"appendable disc", openCdr, TRAY_LOADED, {DREQ_DATA, 20000, 1000, 1, false}, {}, true, 0, 0, true},
      {"closed disc", closedCdr, TRAY_LOADED, {}, {}, false, IDS_DC_READ_ONLY, 0, true},
      {"closed disc, size required", closedCdr, TRAY_LOADED, {0, -1, 1000, 1, false}, {}, false, IDS_DC_READ_ONLY, 0, true},
      {"closed disc, override", closedCdr, TRAY_LOADED, {}, {0, false, true}, true, IDS_DC_READ_ONLY, 0, true},
      {"wrong address", openCdr, TRAY_LOADED, {0, 0, -1, -1, false}, {}, false, IDS_DC_WRONG_DISC, 0, true},
      {"too big", blankCdr, TRAY_LOADED, {0, -1, 359850, -1, false}, {}, false, IDS_DC_NO_SPACE, 0, true},
      {"too big within the bonus", blankCdr, TRAY_LOADED, {0, -1, 359900, -1, false}, {100, false, false}, true, 0, 0, true},
      {"too big, oversize allowed", blankCdr, TRAY_LOADED, {0, -1, 400000, -1, true}, {}, true, 0, 0, true},
      {"no free tracks", openCdr, TRAY_LOADED, {0, -1, -1, 97, false}, {}, false, IDS_DC_NO_TRACKS, 0, true},
      {"packet disc", blankCdr, TRAY_LOADED, {}, {0, true, false}, false, IDS_DC_PACKET, 0, true},
      {"unformatted", unformatted, TRAY_LOADED, {}, {}, false, IDS_DC_UNFORMATTED, 0, true},
      {"DVD-R, audio", dvdr, TRAY_LOADED, {DREQ_AUDIO}, {}, false, IDS_DC_WRONG_MEDIUM, 0, true},
      {"DVD-R left open", dvdr, TRAY_LOADED, {DREQ_DATA | DREQ_LEAVE_OPEN}, {}, true, 0, IDS_DC_CLOSES_ANYWAY, false},
      {"DVD-R, two tracks", dvdr, TRAY_LOADED, {DREQ_DATA, -1, -1, 2, false}, {}, false, IDS_DC_NO_TRACKS, 0, true},
      {"DVD+R, test first", dvdPlusR, TRAY_LOADED, {DREQ_DATA | DREQ_TEST_FIRST}, {}, true, 0, IDS_DC_PLUS_R_TEST_FIRST, false},
      {"DVD+R, test only", dvdPlusR, TRAY_LOADED, {DREQ_DATA | DREQ_TEST_ONLY}, {}, false, IDS_DC_PLUS_R_TEST_ONLY, 0, true},
      {"DDCD-R, other data", ddcd, TRAY_LOADED, {DREQ_OTHER}, {}, false, IDS_DC_WRONG_MEDIUM, 0, true},
      // The disc went out of the drive: never accepted, whatever else holds.
      {"ejected", blankCdr, TRAY_OUT, {}, {}, false, IDS_DC_NO_DISC, 0, true},
      {"no disc, override", blankCdr, TRAY_NO_DISC, {}, {0, false, true}, false, IDS_DC_NO_DISC, 0, true},
      {"busy drive", closedCdr, TRAY_BUSY, {}, {}, true, 0, 0, true},
  };
  // An overridden refusal is accepted but keeps its refusal code, so callers must go by accepted,
  // not by a zero code. A closed disc is reported as read-only even when a size is also required.
  // A busy drive is accepted without judging the closed disc in it. In this table mayContinue is
  // false only in the two rows that carry a warning.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DiscCheckResult r = CheckDisc(&c.disc, c.tray, c.q, c.c);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.refusal, c.refusal);
    EXPECT_EQ(r.warning, c.warning);
    EXPECT_EQ(r.mayContinue, c.mayContinue);
  }
  // The override does not help when there is no disc record at all, just as it does not when the
  // tray reports no disc.
  EXPECT_FALSE(CheckDisc(nullptr, TRAY_LOADED, {}, {0, false, true}).accepted) << "no disc information";
}

// The callback is asked again until it returns something other than busy, and that state is the
// result. Here it is busy twice and loaded on the third call, so a count of 3 also shows that
// polling stops there. When the time runs out first, the result is still TRAY_BUSY, which the
// caller has to handle.
TEST(DiscCheck, BusyTrayIsWaitedOutWithinItsTime) {
  int calls = 0;
  EXPECT_EQ(WaitWhileTrayBusy([&] { return ++calls < 3 ? TRAY_BUSY : TRAY_LOADED; }, 5000), TRAY_LOADED);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(WaitWhileTrayBusy([] { return TRAY_BUSY; }, 150), TRAY_BUSY);
}
