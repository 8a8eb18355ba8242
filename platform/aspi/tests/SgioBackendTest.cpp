// The SG_IO backend reaches a recorder: this test runs itself again with the preload library, which
// makes /dev/sr9 a simulated recorder, and sends the transport's commands down the SG_IO path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "ScsiBus.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "aspi.h"

namespace {

TEST(SgioBackendTest, TransportCommandsTravelThroughSgIo) {
  if (!std::getenv("SIMDRIVE_DISC")) {
    const std::string lib = testsupport::HelperDir() + "/../bench/libsimdrive.so";
    if (access(lib.c_str(), R_OK) != 0) GTEST_SKIP() << "libsimdrive.so not built";
    const std::string disc = testsupport::MakeTempDir("sg") + "/disc";
    ASSERT_EQ(testsupport::RunTool({testsupport::HelperDir() + "/../bench/simdrive", "new", disc, "cdrw"}).status, 0);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    setenv("SIMDRIVE_DISC", disc.c_str(), 1);
    setenv("LD_PRELOAD", lib.c_str(), 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    testsupport::ToolOutput run = testsupport::RunTool({self, "--gtest_filter=SgioBackendTest.*"});
    unsetenv("LD_PRELOAD");
    unsetenv("SIMDRIVE_DISC");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    return;
  }
  // Here /dev/sr9 is the simulated recorder on SCSI host 29, as the preload library presents it.
  std::shared_ptr<aspi::ScsiBus> bus;
  for (auto& b : aspi::ScanSgioBuses())
    if (b->Identifier() == "host29") bus = b;
  ASSERT_TRUE(bus);
  aspi::SetBuses({bus});
  HOST_ADAPTER* head = nullptr;
  ASSERT_EQ(HvlOpenSession(&head), 0u);
  BYTE inquiry[44] = {};
  EXPECT_EQ(HvlInquiry(0, 0, 0, 0, 0, inquiry, sizeof inquiry), 0u);
  EXPECT_EQ(inquiry[0] & 0x1F, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 8), 5), "VARNU");
  SCSI_REQUEST tur{};
  tur.cdbLength = 6;
  EXPECT_EQ(HvlSendCommand(0, 0, &tur), 0x76002800u);  // the medium was loaded: unit attention, once
  EXPECT_EQ(HvlSendCommand(0, 0, &tur), 0u);
  BYTE sense[14] = {};
  BYTE data[2048] = {};
  SCSI_REQUEST read{};
  read.cdbLength = 10;
  read.cdb[0] = 0x28;
  read.cdb[8] = 1;
  read.direction = SCSI_DIR_IN;
  read.data = data;
  read.dataLength = sizeof data;
  read.sense = sense;
  read.senseLength = sizeof sense;
  EXPECT_EQ(HvlSendCommand(0, 0, &read), 0x75002100u);  // blank disc: address out of range
  EXPECT_EQ(sense[12], 0x21);
  HvlCloseSession();
}

}  // namespace
