// The disks scanned for HFS volumes: a device that answers INQUIRY on every LUN counts once; CD drives count.
#include <gtest/gtest.h>

#include <cstring>

#include "DiskScan.h"
#include "ScsiBus.h"
#include "aspi.h"

namespace {

// Targets 2 (a disk) and 3 (a CD-ROM) answer every LUN (LUNs 1-7 with qualifier 3: not there).
class DiskBus : public aspi::ScsiBus {
 public:
  std::string Identifier() const override { return "DISKS"; }
  bool HasTarget(BYTE target, BYTE) const override { return target == 2 || target == 3; }
  std::string DevicePath(BYTE, BYTE) const override { return {}; }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction, const BYTE* cdb, int, BYTE* data, DWORD length,
                            DWORD) override {
    if (cdb[0] == 0x12 && length > 0) {
      std::memset(data, 0, length);
      data[0] = BYTE((lun == 0 ? 0x00 : 0x60) | (target == 3 ? 0x05 : 0x00));
    }
    return {};
  }
};

TEST(DiskScan, EachDiskOnceWhateverItsLunsAnswer) {
  aspi::SetBuses({std::make_shared<DiskBus>()});
  HOST_ADAPTER* head = nullptr;
  ASSERT_EQ(AspiOpen(&head), 0u);
  for (BOOL all : {FALSE, TRUE}) {
    const std::vector<ScsiDiskAddress> disks = FindHfsCandidateDisks(all);
    ASSERT_EQ(disks.size(), 2u) << all;
    EXPECT_EQ(disks[0].target, 2);
    EXPECT_EQ(disks[0].lun, 0);
    EXPECT_EQ(disks[1].target, 3);  // a CD or DVD drive: a hybrid disc's volumes are found there
    EXPECT_EQ(disks[1].lun, 0);
  }
  AspiClose();
  aspi::SetBuses({});
}

}  // namespace
