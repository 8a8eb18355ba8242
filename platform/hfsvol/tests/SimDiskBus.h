// A simulated SCSI disk or CD for the HFS reader's device tests: target 1 of its bus serves the blocks of an
// image in memory (INQUIRY, MODE SENSE(6) with or without a block descriptor, READ(10)).
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "ScsiBus.h"

// Target 1: a disk or CD (peripheral type 0 or 5) whose blocks are those of an image in memory.
class SimDiskBus : public aspi::ScsiBus {
 public:
  SimDiskBus(std::string image, DWORD blockSize, bool blockDescriptor)
      : image_(std::move(image)), blockSize_(blockSize), descriptor_(blockDescriptor) {}
  std::string Identifier() const override { return "SIMDISK"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 1 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return {}; }
  aspi::ExecOutcome Execute(BYTE target, BYTE, aspi::Direction, const BYTE* cdb, int, BYTE* data, DWORD length,
                            DWORD) override {
    aspi::ExecOutcome out;
    if (target != 1) return Fail();
    std::memset(data, 0, length);
    switch (cdb[0]) {
      case 0x12:  // INQUIRY
        if (length > 0) data[0] = blockSize_ == 2048 ? 0x05 : 0x00;
        return out;
      case 0x1A:  // MODE SENSE(6): a write-protected medium; the block descriptor only when it has one
        if (length >= 12) {
          data[2] = 0x80;
          if (descriptor_) {
            data[3] = 8;
            data[10] = BYTE(blockSize_ >> 8);
            data[11] = BYTE(blockSize_);
          } else {
            data[10] = 0x12;  // bytes of a mode page, not a block length
            data[11] = 0x34;
          }
        }
        return out;
      case 0x28: {  // READ(10)
        ++reads;
        const DWORD lba = DWORD(cdb[2]) << 24 | DWORD(cdb[3]) << 16 | DWORD(cdb[4]) << 8 | cdb[5];
        const DWORD count = DWORD(cdb[7]) << 8 | cdb[8];
        const size_t from = size_t(lba) * blockSize_, bytes = size_t(count) * blockSize_;
        if (bytes > length || from + bytes > image_.size()) return Fail();
        std::memcpy(data, image_.data() + from, bytes);
        return out;
      }
      default:
        return Fail();
    }
  }
  int reads = 0;

 private:
  static aspi::ExecOutcome Fail() {
    aspi::ExecOutcome out;
    out.srbStatus = 0x04;
    out.targStat = 0x02;
    out.sense[0] = 0x70;
    out.sense[2] = 0x05;
    out.sense[12] = 0x21;
    return out;
  }
  std::string image_;
  DWORD blockSize_;
  bool descriptor_;
};
