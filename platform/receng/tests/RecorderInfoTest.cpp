// The capabilities the engine reports for a simulated recorder.
#include "EngineFixture.h"
#include "SimRecorder.h"

namespace {

class RecorderInfoTest : public EngineFixture {};

TEST_F(RecorderInfoTest, ReportsNamesAndWriteCapabilities) {
  Insert(simrec::Medium::kCdRw);
  _RECORDER_EX* info = nullptr;
  ASSERT_EQ(Q9RE_GetRecorderInfo(PackedRecorderId(*device), &info), 0u);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->size, sizeof *info);
  std::string vendor(simrec::SimRecorder::kVendor);
  vendor.erase(vendor.find_last_not_of(' ') + 1);
  EXPECT_EQ(info->vendor, vendor);  // without the padding
  EXPECT_NE(info->product[0], 0);
  for (DWORD mode : {0x1u, 0x200u, 0x400u, 0x800u, 0x20u, 0x80000000u}) EXPECT_TRUE(info->writeModes & mode) << mode;
  for (DWORD feature : {0x2u, 0x4u, 0x8u, 0x10u, 0x30u, 0x400u, 0x1000u})
    EXPECT_EQ(info->features & feature, feature) << feature;
  EXPECT_EQ(info->eraseTypes & 0x63, 0x63);
  EXPECT_EQ(info->bufferKb, simrec::SimRecorder::kBufferBytes / 1024);
}

// Erase last track is offered only where it can work: a CD-RW holding a written track.
TEST_F(RecorderInfoTest, EraseLastTrackOnlyForACdRwWithATrack) {
  struct Case {
    const char* what;
    simrec::Medium medium;
    bool written, offered;
  } cases[] = {
      {"CD-RW with a track", simrec::Medium::kCdRw, true, true},
      {"blank CD-RW", simrec::Medium::kCdRw, false, false},
      {"DVD-RW with a track", simrec::Medium::kDvdMinusRw, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Insert(c.medium);
    if (c.written) {
      ASSERT_EQ(Write(0, 50, 1), 0u);
      ASSERT_EQ(Close(2), 0u);
    }
    _RECORDER_EX* info = nullptr;
    ASSERT_EQ(Q9RE_GetRecorderInfo(PackedRecorderId(*device), &info), 0u);
    ASSERT_NE(info, nullptr);
    // A CD-RW keeps whole, quick, unclose and last session; a DVD-RW is blanked whole or quick only.
    EXPECT_EQ(info->eraseTypes & 0x63, c.medium == simrec::Medium::kCdRw ? 0x63u : 0x03u);
    EXPECT_EQ((info->eraseTypes & 0x08) != 0, c.offered);
    // The erase itself agrees with the offer.
    Q9BLANKRWPARAM params{};
    params.size = sizeof params;
    params.eraseType = 3;
    DWORD error = 0;
    EXPECT_EQ(Q9RE_BlankRW(&params, &error) == 0, c.offered);
  }
}

// Speed code bits by table position: 4x bit 3, 8x bit 5, 16x bit 9, 24x bit 13, 48x bit 25.
TEST_F(RecorderInfoTest, WriteSpeedsOfTheMediumBecomeSpeedCodes) {
  struct Case { simrec::Medium medium; DWORD mask; };
  for (const Case& c : {Case{simrec::Medium::kCdR, 1u << 3 | 1u << 9 | 1u << 13 | 1u << 25},
                        Case{simrec::Medium::kDvdPlusR, 1u << 3 | 1u << 5 | 1u << 9}}) {
    Insert(c.medium);
    _RECORDER_EX* info = nullptr;
    ASSERT_EQ(Q9RE_GetRecorderInfo(PackedRecorderId(*device), &info), 0u);
    EXPECT_EQ(info->speedMask, c.mask);
    EXPECT_EQ(info->speeds, WORD(c.mask));
  }
}

TEST_F(RecorderInfoTest, SeveralRecordersSelectTheListedOnes) {
  Insert(simrec::Medium::kCdR);
  const DWORD ids[] = {0x0700, PackedRecorderId(*device)};
  int count = 2;
  EXPECT_EQ(Q9RE_SelectZarivIdeorder(ids, &count), 0u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Q9RE_SelectedRecorder(), device);
  count = 1;
  EXPECT_EQ(Q9RE_SelectZarivIdeorder(ids, &count), RE_NO_RECORDER);
  EXPECT_EQ(Q9RE_SelectedRecorder(), nullptr);
  EXPECT_EQ(Q9RE_ChangeRecAssignment(device), 0u);
}

TEST_F(RecorderInfoTest, UnknownRecorderHasNoInformation) {
  Insert(simrec::Medium::kCdR);
  _RECORDER_EX* info = reinterpret_cast<_RECORDER_EX*>(1);
  EXPECT_EQ(Q9RE_GetRecorderInfo(0x0700, &info), RE_NO_RECORDER);
  EXPECT_EQ(info, nullptr);
}

}  // namespace
