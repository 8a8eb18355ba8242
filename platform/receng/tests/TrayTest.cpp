// The tray of the selected recorder: query, open, load, and the lock around finalizing.
#include "EngineFixture.h"

namespace {

class TrayTest : public EngineFixture {
 protected:
  DWORD State() {
    DWORD out = 0xFFFFFFFF;
    EXPECT_EQ(Q9RE_OpenCloseTray(5, &out), 0u);
    return out >> 16 & 0xFF;
  }
};

TEST_F(TrayTest, OpensLoadsAndReportsTheState) {
  Insert(simrec::Medium::kCdR);
  EXPECT_EQ(State(), 0u);  // disc loaded
  EXPECT_EQ(Q9RE_OpenCloseTray(9, nullptr), 0u);
  EXPECT_EQ(State(), 2u);  // tray out
  _DISC_EX* disc = nullptr;
  DWORD error = 0;
  EXPECT_NE(Q9RE_GetDiscInfo(1, &disc, &error), 0u);
  EXPECT_EQ(error >> 24, 0x72u);  // not ready
  EXPECT_EQ(Q9RE_OpenCloseTray(2, nullptr), 0u);
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(Q9RE_GetDiscInfo(1, &disc, &error), 0u);  // the unit attention of the loaded disc is answered
  EXPECT_EQ(Q9RE_OpenCloseTray(0, nullptr), 0u);      // eject after a write
  EXPECT_EQ(State(), 2u);
}

TEST_F(TrayTest, FinalizingLocksTheTrayUntilItEnds) {
  Insert(simrec::Medium::kCdR);
  const receng::MmcDriver mmc(*device);
  EXPECT_EQ(Q9RE_OpenCloseTray(6, nullptr), 0u);
  EXPECT_EQ(mmc.Run({0x1B, 0, 0, 0, 0x02, 0}) & 0xFF00FFFF, 0x75005302u);  // removal prevented
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(Q9RE_OpenCloseTray(8, nullptr), 0u);
  EXPECT_EQ(mmc.Run({0x1B, 0, 0, 0, 0x02, 0}), 0u);
  EXPECT_EQ(State(), 2u);
}

TEST_F(TrayTest, RefusesUnknownCodesAndWorksOnlyWithARecorder) {
  Insert(simrec::Medium::kCdR);
  EXPECT_EQ(Q9RE_OpenCloseTray(7, nullptr), RE_PARAMETER);
  Q9RE_SelectRecorder(DWORD(-1));
  DWORD out = 0;
  EXPECT_EQ(Q9RE_OpenCloseTray(5, &out), RE_NO_RECORDER);
}

}  // namespace
