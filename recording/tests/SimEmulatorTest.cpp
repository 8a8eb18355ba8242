// The simulated CD-ROM emulator driven through the emulator control: found by INQUIRY, never listed as a
// recorder, mounting a flat image that then reads as a CD-ROM, ejecting, and refusing what it cannot serve.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "EmulatorControl.h"
#include "HeldRecorder.h"
#include "ScsiBus.h"
#include "SystemInfo.h"
#include "TestEnv.h"
#include "aspi.h"

namespace {

class SimEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTempDir("emu");
    std::string disc;
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
    ASSERT_TRUE(recorder);
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder}), aspi::MakeSimulatedEmulatorBus()});
    OpenScsiTransports(nullptr);
    ForgetEmulatorSearch();
  }
  void TearDown() override {
    CloseScsiTransports();
    ForgetRecorderList();
    aspi::SetBuses({});
    ForgetEmulatorSearch();
  }
  // A command without data or with data in; the result code.
  DWORD Send(std::initializer_list<BYTE> cdb, BYTE* data = nullptr, DWORD length = 0) {
    std::vector<BYTE> t{BYTE(cdb.size())};
    t.insert(t.end(), cdb);
    BYTE sense[64] = {};
    SCSI_REQUEST request{};
    InitScsiRequest(&request, t.data(), BYTE(GetEmulatorHostAdapter()), BYTE(GetEmulatorTarget()), 0,
                    data ? SCSI_DIR_IN : 0, sense, sizeof sense, data, length);
    return HvlSendCommand(0, 0, &request);
  }
  std::string dir;
  std::shared_ptr<simrec::SimRecorder> recorder;
};

TEST_F(SimEmulatorTest, MountedImageReadsAsACdRomUntilEjected) {
  ASSERT_TRUE(FindEmulator());
  EXPECT_EQ(GetEmulatorHostAdapter(), 1);
  int count = 0;
  Q9RE_GetAvailRecorder(&count);
  EXPECT_EQ(count, 1);  // the emulator records nothing
  EXPECT_FALSE(ScsiResultOk(Send({0x00, 0, 0, 0, 0, 0})));  // no medium yet

  std::string image(20 * 2048 + 100, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = char(i / 2048 + 1);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/preview.iso", image));
  const unsigned changes = aspi::MediumChanges();
  ASSERT_TRUE(PreviewInEmulator((dir + "/preview.iso").c_str()));
  EXPECT_EQ(aspi::MediumChanges(), changes + 1);  // the eject before found no medium: one change
  EXPECT_TRUE(ScsiResultOk(Send({0x00, 0, 0, 0, 0, 0})));
  BYTE capacity[8] = {};
  ASSERT_TRUE(ScsiResultOk(Send({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, capacity, 8)));
  EXPECT_EQ(capacity[3], 20);  // last block: 21 blocks, the last one partial
  std::vector<BYTE> blocks(2 * 2048);
  ASSERT_TRUE(ScsiResultOk(Send({0x28, 0, 0, 0, 0, 16, 0, 0, 2, 0}, blocks.data(), DWORD(blocks.size()))));
  EXPECT_EQ(std::string(blocks.begin(), blocks.end()), image.substr(16 * 2048, 2 * 2048));
  EXPECT_FALSE(ScsiResultOk(Send({0x28, 0, 0, 0, 0, 20, 0, 0, 2, 0}, blocks.data(), DWORD(blocks.size()))));

  EXPECT_TRUE(EjectEmulatorMedium());
  EXPECT_FALSE(ScsiResultOk(Send({0x00, 0, 0, 0, 0, 0})));
  EXPECT_EQ(aspi::MediumChanges(), changes + 2);
  EXPECT_TRUE(EjectEmulatorMedium());  // nothing left to eject: no change
  EXPECT_EQ(aspi::MediumChanges(), changes + 2);
}

TEST_F(SimEmulatorTest, WhatCannotBeServedIsRefused) {
  ASSERT_TRUE(FindEmulator());
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/empty.iso", ""));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/disc.q9d", std::string(4096, 'x')));
  const unsigned changes = aspi::MediumChanges();
  for (const std::string& path : {dir + "/fifo", dir + "/empty.iso", dir + "/missing.iso"}) {
    EXPECT_FALSE(PreviewInEmulator(path.c_str())) << path;
    EXPECT_FALSE(ScsiResultOk(GetEmulatorStatus()));
  }
  // Disc image files (operation 3) are not presented by this emulator.
  EXPECT_FALSE(LoadImageInEmulator((dir + "/disc.q9d").c_str()));
  // A path of 1024 bytes or more does not fit the request.
  EXPECT_FALSE(PreviewInEmulator((dir + "/" + std::string(1100, 'a')).c_str()));
  EXPECT_EQ(aspi::MediumChanges(), changes);  // no medium came
}

TEST(SimEmulatorAbsent, NoEmulatorWithoutItsBus) {
  ForgetEmulatorSearch();
  aspi::SetBuses({});
  OpenScsiTransports(nullptr);
  EXPECT_FALSE(FindEmulator());
  EXPECT_TRUE(GetEmulatorDriveLetter().empty());
  CloseScsiTransports();
  ForgetEmulatorSearch();
}

}  // namespace
