// Shared by the fuzz targets that read what a drive answers: a SCSI bus of one drive whose answers come
// from the fuzz input. INQUIRY names an MMC drive so that the drive is taken; every other command takes
// the next answer of the input: a status byte (even: good; odd: check condition with the sense key and
// ASC of the next two bytes), a 16-bit length and that many data bytes (the rest of the buffer is zero).
// When the input is used up, every command fails with a check condition.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "ScsiBus.h"

class FuzzDriveBus : public aspi::ScsiBus {
 public:
  FuzzDriveBus(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::string Identifier() const override { return "FUZZ"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 0 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return "/dev/null"; }
  aspi::ExecOutcome Execute(BYTE, BYTE, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD) override {
    aspi::ExecOutcome out;
    if (data && dir == aspi::Direction::kIn) std::memset(data, 0, length);
    if (cdbLength > 0 && cdb[0] == 0x12) {  // INQUIRY
      static const BYTE kInquiry[36] = {5, 0x80, 5, 2, 31, 0, 0, 0, 'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' ',
                                        'D', 'R', 'I', 'V', 'E', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        '1', '.', '0', ' '};
      if (data && dir == aspi::Direction::kIn) std::memcpy(data, kInquiry, std::min<size_t>(length, sizeof kInquiry));
      out.residual = length > sizeof kInquiry ? DWORD(length - sizeof kInquiry) : 0;
      return out;
    }
    if (at_ + 3 > size_) return Check(out, 0x02, 0x3A);  // no answers left: no medium
    const uint8_t status = data_[at_], key = data_[at_ + 1], asc = data_[at_ + 2];
    at_ += 3;
    if (status & 1) return Check(out, key & 0x0F, asc);
    size_t answer = 0;
    if (at_ + 2 <= size_) {
      answer = size_t(data_[at_]) << 8 | data_[at_ + 1];
      at_ += 2;
    }
    answer = std::min({answer, size_ - at_, size_t(length)});
    if (data && dir == aspi::Direction::kIn) std::memcpy(data, data_ + at_, answer);
    at_ += answer;
    out.residual = DWORD(length - answer);
    return out;
  }

 private:
  static aspi::ExecOutcome& Check(aspi::ExecOutcome& out, uint8_t key, uint8_t asc) {
    return aspi::SetCheckCondition(out, key, asc, 0);
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};
