// The SG_IO backend reaches a recorder: this test runs itself again with the preload library, which
// makes /dev/sr9 a simulated recorder, and sends the transport's commands down the SG_IO path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ScsiBus.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "aspi.h"

namespace {

// Runs this test program again on the tests of a filter with the preload library, which makes /dev/sr9 a
// simulated recorder with a new disc; false (skip) when the library is not built.
bool RunUnderPreload(const std::string& filter, bool readOnly) {
  const std::string lib = testsupport::HelperDir() + "/../bench/libsimdrive.so";
  if (access(lib.c_str(), R_OK) != 0) return false;
  const std::string disc = testsupport::MakeTempDir("sg") + "/disc";
  EXPECT_EQ(testsupport::RunTool({testsupport::HelperDir() + "/../bench/simdrive", "new", disc, "cdrw"}).status, 0);
  char self[4096] = {};
  EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  setenv("SIMDRIVE_DISC", disc.c_str(), 1);
  if (readOnly) setenv("SIMDRIVE_READONLY", "1", 1);
  setenv("LD_PRELOAD", lib.c_str(), 1);
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
  testsupport::ToolOutput run = testsupport::RunTool({self, "--gtest_filter=" + filter});
  unsetenv("LD_PRELOAD");
  unsetenv("SIMDRIVE_DISC");
  unsetenv("SIMDRIVE_READONLY");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
  return true;
}

// The adapter of /dev/sr9 as the preload library presents it (SCSI host 29).
std::shared_ptr<aspi::ScsiBus> PreloadedBus() {
  for (auto& b : aspi::ScanSgioBuses())
    if (b->Identifier() == "host29") return b;
  return nullptr;
}

TEST(SgioBackendTest, TransportCommandsTravelThroughSgIo) {
  if (!std::getenv("SIMDRIVE_DISC")) {
    if (!RunUnderPreload("SgioBackendTest.TransportCommandsTravelThroughSgIo", false))
      GTEST_SKIP() << "libsimdrive.so not built";
    return;
  }
  // Here /dev/sr9 is the simulated recorder on SCSI host 29, as the preload library presents it.
  std::shared_ptr<aspi::ScsiBus> bus = PreloadedBus();
  ASSERT_TRUE(bus);
  EXPECT_TRUE(bus->WriteAccess(0, 0));
  aspi::SetBuses({bus});
  HOST_ADAPTER* head = nullptr;
  ASSERT_EQ(HvlOpenSession(&head), 0u);
  BYTE inquiry[44] = {};
  EXPECT_EQ(HvlInquiry(0, 0, 0, 0, 0, inquiry, sizeof inquiry), 0u);
  EXPECT_EQ(inquiry[0] & 0x1F, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 8), 5), "VARNU");
  SCSI_REQUEST tur{};
  tur.cdbLength = 6;
  // The loaded medium's unit attention was taken when the device was opened, as the system's driver does.
  EXPECT_EQ(HvlSendCommand(0, 0, &tur), 0u);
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

// A drive node the user may only read: the drive is named as such, reading still works, and a write the
// system refuses says why instead of reading as a selection time-out.
TEST(SgioBackendTest, ReadOnlyNodeRefusesWritesWithItsOwnReason) {
  if (!std::getenv("SIMDRIVE_DISC")) {
    if (!RunUnderPreload("SgioBackendTest.ReadOnlyNodeRefusesWritesWithItsOwnReason", true))
      GTEST_SKIP() << "libsimdrive.so not built";
    return;
  }
  std::shared_ptr<aspi::ScsiBus> bus = PreloadedBus();
  ASSERT_TRUE(bus);
  EXPECT_FALSE(bus->WriteAccess(0, 0));
  aspi::SetBuses({bus});
  EXPECT_FALSE(aspi::WriteAccessOf(0, 0, 0));
  HOST_ADAPTER* head = nullptr;
  ASSERT_EQ(HvlOpenSession(&head), 0u);
  SCSI_REQUEST tur{};
  tur.cdbLength = 6;
  HvlSendCommand(0, 0, &tur);  // the unit attention of the loaded medium
  EXPECT_EQ(HvlSendCommand(0, 0, &tur), 0u);
  BYTE data[2048] = {};
  SCSI_REQUEST write{};
  write.cdbLength = 10;
  write.cdb[0] = 0x2A;
  write.cdb[8] = 1;
  write.direction = SCSI_DIR_OUT;
  write.data = data;
  write.dataLength = sizeof data;
  EXPECT_EQ(HvlSendCommand(0, 0, &write), 0x0A090100u);  // the system's EPERM, not a selection time-out
  HvlCloseSession();
}

}  // namespace

namespace {

// The kernel's description of a drive, from a made-up sysfs tree as the kernel lays it out.
TEST(SgioBackendTest, KernelDeviceComesFromSysfs) {
  const std::string root = testsupport::MakeTempDir("sys");
  const std::string device = root + "/devices/pci0000:00/ata2/host1/target1:0:0/1:0:0:0";
  ASSERT_EQ(std::system(("mkdir -p '" + device + "/block/sr0' '" + root + "/block' '" + root + "/bus/scsi/drivers/sr'").c_str()), 0);
  ASSERT_EQ(symlink("../../../../../../bus/scsi/drivers/sr", (device + "/driver").c_str()), 0);
  ASSERT_EQ(symlink((device + "/block/sr0").c_str(), (root + "/block/sr0").c_str()), 0);
  ASSERT_EQ(symlink(device.c_str(), (device + "/block/sr0/device").c_str()), 0);
  const aspi::KernelDevice found = aspi::ReadKernelDevice(root, "sr0");
  EXPECT_EQ(found.driver, "sr");
  EXPECT_EQ(found.address, "1:0:0:0");
  EXPECT_EQ(found.node, "/dev/sr0");
  // A drive the tree does not know, and names that would leave the block folder, give nothing.
  for (const char* name : {"sr1", "../block/sr0", ""}) {
    const aspi::KernelDevice none = aspi::ReadKernelDevice(root, name);
    EXPECT_EQ(none.driver, "") << name;
    EXPECT_EQ(none.address, "") << name;
  }
}

}  // namespace
