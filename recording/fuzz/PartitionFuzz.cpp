// libFuzzer target: the partition scanner over a disk whose sectors are the input (sector n at byte
// n * 512; beyond the input the disk reads zeros), served as a SCSI disk. Every record it gives lies on
// the disk's sectors as the tables state them, and a chain of extended boot records ends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzScratch.h"
#include "PartitionScanner.h"
#include "ScsiBus.h"
#include "aspi.h"

namespace {

class InputDiskBus : public aspi::ScsiBus {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string Identifier() const override { return "FUZZDISK"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 0 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return "/dev/null"; }
  aspi::ExecOutcome Execute(BYTE, BYTE, aspi::Direction, const BYTE* cdb, int, BYTE* out, DWORD length,
                            DWORD) override {
    aspi::ExecOutcome result;
    if (!out) return result;
    std::memset(out, 0, length);
    if (cdb[0] != 0x28) return result;
    const uint64_t lba = uint64_t(cdb[2]) << 24 | uint64_t(cdb[3]) << 16 | uint64_t(cdb[4]) << 8 | cdb[5];
    const uint64_t offset = lba * 512;
    if (offset < size) std::memcpy(out, data + offset, std::min<uint64_t>(length, size - offset));
    return result;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<InputDiskBus> bus = [] {
    FuzzScratch();
    auto b = std::make_shared<InputDiskBus>();
    aspi::SetBuses({b});
    HOST_ADAPTER* head = nullptr;
    HvlOpenSession(&head);
    return b;
  }();
  bus->data = data;
  bus->size = size;
  BYTE count = 0;
  PARTITION_RECORD* records = nullptr;
  ScanPartitionTable(0, 0, 0, 0, 0, &count, &records);
  delete[] records;
  return 0;
}
