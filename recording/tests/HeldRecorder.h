// A simulated recorder held by the test (to inject faults or swap discs), listed as the one recorder.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "TestEnv.h"

class HeldRecorderBus : public aspi::ScsiBus {
 public:
  explicit HeldRecorderBus(std::shared_ptr<simrec::SimRecorder> recorder) : recorder_(std::move(recorder)) {}
  std::string Identifier() const override { return "HELD"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 0 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return recorder_->DiscPath(); }
  aspi::ExecOutcome Execute(BYTE, BYTE, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data, DWORD length,
                            DWORD) override {
    const simrec::DataDir d = dir == aspi::Direction::kIn    ? simrec::DataDir::kIn
                              : dir == aspi::Direction::kOut ? simrec::DataDir::kOut
                                                             : simrec::DataDir::kNone;
    const simrec::ScsiOutcome r = recorder_->Execute(cdb, cdbLength, d, data, length);
    aspi::ExecOutcome out;
    out.residual = length - r.transferred;
    if (r.status != simrec::kStatusGood) {
      out.srbStatus = 0x04;
      out.targStat = r.status;
      std::copy(r.sense, r.sense + 18, out.sense);
    }
    return out;
  }

 private:
  std::shared_ptr<simrec::SimRecorder> recorder_;
};

// Two recorders on one bus, targets 0 and 1.
class TwoRecorderBus : public aspi::ScsiBus {
 public:
  TwoRecorderBus(std::shared_ptr<simrec::SimRecorder> a, std::shared_ptr<simrec::SimRecorder> b)
      : first_(std::move(a)), second_(std::move(b)) {}
  std::string Identifier() const override { return "TWO"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target < 2 && lun == 0; }
  std::string DevicePath(BYTE target, BYTE lun) const override { return Unit(target).DevicePath(0, lun); }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeout) override {
    return Unit(target).Execute(0, lun, dir, cdb, cdbLength, data, length, timeout);
  }

 private:
  const HeldRecorderBus& Unit(BYTE target) const { return target == 0 ? first_ : second_; }
  HeldRecorderBus& Unit(BYTE target) { return target == 0 ? first_ : second_; }
  HeldRecorderBus first_, second_;
};

// A blank disc file of a medium in a new recorder.
inline std::shared_ptr<simrec::SimRecorder> MakeHeldRecorder(simrec::Medium medium, std::string& path,
                                                             int32_t capacity = 20000) {
  path = testsupport::MakeTempDir("rec") + "/disc";
  std::string error;
  if (!simrec::DiscFile::Create(path, simrec::MakeBlankDisc(medium, capacity), error)) return nullptr;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  if (!recorder->Load(path, error)) return nullptr;
  return recorder;
}
