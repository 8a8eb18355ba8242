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
  EXPECT_EQ(info->eraseTypes & 0x6B, 0x6B);
  EXPECT_EQ(info->bufferKb, simrec::SimRecorder::kBufferBytes / 1024);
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
