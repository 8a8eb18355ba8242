// The disks scanned for HFS volumes: a device that answers INQUIRY on every LUN counts once.
#include <gtest/gtest.h>

#include <cstring>

#include "DiskScan.h"
#include "ScsiBus.h"
#include "aspi.h"

namespace {

// Target 2 is a disk that answers every LUN (LUNs 1-7 with qualifier 3: not there); target 3 a CD-ROM.
class DiskBus : public aspi::ScsiBus {
 public:
  std::string Identifier() const override { return "DISKS"; }
  bool HasTarget(BYTE target, BYTE) const override { return target == 2 || target == 3; }
  std::string DevicePath(BYTE, BYTE) const override { return {}; }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction, const BYTE* cdb, int, BYTE* data, DWORD length,
                            DWORD) override {
    if (cdb[0] == 0x12 && length > 0) {
      std::memset(data, 0, length);
      data[0] = target == 3 ? 0x05 : lun == 0 ? 0x00 : 0x60;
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
    ASSERT_EQ(disks.size(), 1u) << all;
    EXPECT_EQ(disks[0].target, 2);
    EXPECT_EQ(disks[0].lun, 0);
  }
  AspiClose();
  aspi::SetBuses({});
}

}  // namespace
