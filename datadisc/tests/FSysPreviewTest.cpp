// Preview in the CD-ROM emulator: the data disc's image is mounted on the simulated emulator and reads back
// there as the project's tree; without the emulator the command is off and says why.
#include "EmulatorControl.h"
#include "FSysFixture.h"
#include "FSysPreview.h"
#include "OutsideTools.h"
#include "ScsiBus.h"
#include "SystemInfo.h"
#include "aspi.h"

namespace {

class FSysPreviewTest : public FSysJobTest {
 protected:
  void TearDown() override {
    CloseScsiTransports();
    aspi::SetBuses({});
    ForgetEmulatorSearch();
    FSysJobTest::TearDown();
  }
  void UseBuses(std::vector<std::shared_ptr<aspi::ScsiBus>> buses) {
    aspi::SetBuses(std::move(buses));
    OpenScsiTransports(nullptr);
    ForgetEmulatorSearch();
  }
  // The emulator's whole disc read through the SCSI layer.
  std::string ReadEmulatedDisc() {
    BYTE sense[64] = {}, capacity[8] = {};
    SCSI_REQUEST request{};
    const BYTE host = BYTE(GetEmulatorHostAdapter()), target = BYTE(GetEmulatorTarget());
    static const BYTE readCapacity[] = {10, 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    InitScsiRequest(&request, readCapacity, host, target, 0, SCSI_DIR_IN, sense, sizeof sense, capacity, 8);
    if (!ScsiResultOk(HvlSendCommand(0, 0, &request))) return {};
    const DWORD blocks = (DWORD(capacity[0]) << 24 | DWORD(capacity[1]) << 16 | DWORD(capacity[2]) << 8 | capacity[3]) + 1;
    std::string disc(size_t(blocks) * 2048, '\0');
    for (DWORD b = 0; b < blocks; b += 16) {
      const DWORD n = std::min<DWORD>(16, blocks - b);
      const BYTE read[] = {10, 0x28, 0, BYTE(b >> 24), BYTE(b >> 16), BYTE(b >> 8), BYTE(b), 0, 0, BYTE(n), 0};
      InitScsiRequest(&request, read, host, target, 0, SCSI_DIR_IN, sense, sizeof sense, &disc[size_t(b) * 2048],
                      n * 2048);
      if (!ScsiResultOk(HvlSendCommand(0, 0, &request))) return {};
    }
    return disc;
  }
  ScopedScriptedMessages messages;
};

TEST_F(FSysPreviewTest, DataDiscIsMountedOnTheEmulatorAndReadsBackAsItsTree) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  UseBuses({aspi::MakeSimulatedEmulatorBus()});
  EXPECT_FALSE(job->CanPreview());  // nothing to look at yet
  ASSERT_EQ(Capture({"mkdir", "-p", base + "/Data/Inner"}), "");
  testsupport::WriteFile(base + "/Data/one.txt", "one\n");
  testsupport::WriteFile(base + "/Data/Inner/two.bin", std::string(5000, 'b'));
  AddFolder("Data");
  ASSERT_TRUE(job->CanPreview());
  ASSERT_EQ(PreviewDataDisc(*job), PREVIEW_MOUNTED);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "The current CD-ROM image is now available though the CD-ROM emulator.");
  const std::string disc = ReadEmulatedDisc();
  ASSERT_FALSE(disc.empty());
  testsupport::WriteFile(base + "/emulated.iso", disc);
  const std::string listing = Capture({"isoinfo", "-J", "-f", "-i", base + "/emulated.iso"});
  EXPECT_NE(listing.find("/Data/one.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("/Data/Inner/two.bin"), std::string::npos) << listing;
  EXPECT_EQ(Capture({"isoinfo", "-x", "/DATA/INNER/TWO.BIN;1", "-i", base + "/emulated.iso"}), std::string(5000, 'b'));
}

TEST_F(FSysPreviewTest, WithoutTheEmulatorPreviewIsOffAndSaysSo) {
  UseBuses({});
  testsupport::WriteFile(base + "/one.txt", "one\n");
  ASSERT_EQ(Capture({"mkdir", "-p", base + "/Data"}), "");
  AddFolder("Data");
  new CFsDirEntry(job->GetRoot(), "MINE", "Mine");
  EXPECT_FALSE(job->CanPreview());
  EXPECT_EQ(PreviewDataDisc(*job), PREVIEW_FAILED);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Varnu CD-ROM Emulator not loaded");
}

}  // namespace
