// What the recorder information sheet reads beyond the capability words, and the driver assignment
// that adds a simulated recorder or a real drive.
#include <sys/stat.h>

#include "AppSettings.h"
#include "EngineFixture.h"
#include "recassign.h"
#include "recdetails.h"

namespace {

class RecorderDetailsTest : public EngineFixture {
 protected:
  void TearDown() override {
    Q9RE_SetAssignmentDialog(nullptr);
    EngineFixture::TearDown();
    Q9RE_ForgetAssignedRecorders();
  }
};

TEST_F(RecorderDetailsTest, SerialSpeedsBufferAndDriverOfASimulatedRecorder) {
  Insert(simrec::Medium::kCdR);
  Q9RE_RECORDER_DETAILS d{};
  ASSERT_EQ(Q9RE_GetRecorderDetails(PackedRecorderId(*device), &d), 0u);
  EXPECT_EQ(d.size, sizeof d);
  EXPECT_EQ(d.serial, 1u);  // "SIM0000001"
  EXPECT_NE(d.audioRead, 0);
  EXPECT_EQ(d.bufferKb, simrec::SimRecorder::kBufferBytes / 1024);
  EXPECT_EQ(d.transferRateKb, 8467u);
  // 4x, 16x, 24x and 48x: bits 3, 9, 13 and 25 of the speed table.
  EXPECT_EQ(d.speedMask, (1u << 3) | (1u << 9) | (1u << 13) | (1u << 25));
  EXPECT_STREQ(d.driverKind, "simulated");
  EXPECT_STRNE(d.driverModule, "");
  EXPECT_EQ(Q9RE_GetRecorderDetails(0x0700, &d), RE_NO_RECORDER);
}

TEST_F(RecorderDetailsTest, DriverModuleIsTheProgramsMmcModuleSetting) {
  Insert(simrec::Medium::kCdR);
  const CString kept = GetAppSettings().m_mmcModule;
  const struct {
    const char* setting;
    const char* named;
  } cases[] = {{"OTHER_MMC.DLL", "OTHER_MMC.DLL"}, {"", "HVL_MMC.DLL"}};
  for (const auto& c : cases) {
    GetAppSettings().m_mmcModule = c.setting;
    Q9RE_RECORDER_DETAILS d{};
    ASSERT_EQ(Q9RE_GetRecorderDetails(PackedRecorderId(*device), &d), 0u);
    EXPECT_STREQ(d.driverModule, c.named) << c.setting;
  }
  GetAppSettings().m_mmcModule = kept;
}

TEST_F(RecorderDetailsTest, AssignmentAddsASimulatedRecorderAndRefusesWhatIsNoDrive) {
  Insert(simrec::Medium::kCdR);
  const std::string added = testsupport::MakeTempDir("assign") + "/added.disc";
  _q9recengdevice blank{};
  blank.host = 0xFF;
  EXPECT_EQ(Q9RE_ChangeRecAssignment(&blank), 0u) << "without a dialog nothing changes";

  int asked = 0;
  Q9RE_SetAssignmentDialog([&](const _q9recengdevice& d, RecorderAssignment& choice) {
    ++asked;
    EXPECT_EQ(d.host, 0xFF);
    EXPECT_TRUE(choice.path.empty());
    return false;  // cancelled
  });
  EXPECT_EQ(Q9RE_ChangeRecAssignment(&blank), 0u);
  EXPECT_EQ(asked, 1);

  std::string error;
  EXPECT_NE(Q9RE_ApplyAssignment({false, "/tmp/not-a-drive"}, &error), 0u);
  EXPECT_NE(error.find("/tmp/not-a-drive"), std::string::npos) << error;
  EXPECT_NE(Q9RE_ApplyAssignment({true, ""}, &error), 0u);

  EXPECT_EQ(Q9RE_AssignableDrives(), std::vector<std::string>{path}) << "the drives the buses serve";
  ASSERT_EQ(Q9RE_ApplyAssignment({true, added}, &error), 0u) << error;
  struct stat st;
  EXPECT_EQ(::stat(added.c_str(), &st), 0) << "a missing disc file is made a blank CD-R";
  int count = 0;
  Q9RE_GetAvailRecorder(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Q9RE_AssignedSimulatedRecorders(), std::vector<std::string>{added});
  EXPECT_EQ(Q9RE_AssignableDrives(), (std::vector<std::string>{path, added}));

  // A disc file a recorder uses already is assigned as it is: no second recorder writes on it.
  for (const std::string& served : {path, added}) {
    ASSERT_EQ(Q9RE_ApplyAssignment({true, served}, &error), 0u) << error;
    Q9RE_GetAvailRecorder(&count);
    EXPECT_EQ(count, 2) << served;
  }
  EXPECT_EQ(Q9RE_AssignableDrives(), (std::vector<std::string>{path, added}));
}

}  // namespace
