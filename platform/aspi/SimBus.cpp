// The simulated bus: one target per simulated recorder, LUN 0, in the order the list names them.
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "ScsiBus.h"
#include "simrec/SimRecorder.h"

namespace aspi {

namespace {

class SimulatedBus : public ScsiBus {
 public:
  std::string Identifier() const override { return "SIMULATED"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return lun == 0 && target < recorders_.size(); }
  std::string DevicePath(BYTE target, BYTE lun) const override {
    return HasTarget(target, lun) ? recorders_[target]->DiscPath() : std::string();
  }
  ExecOutcome Execute(BYTE target, BYTE lun, Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                      DWORD length, DWORD) override {
    ExecOutcome out;
    if (!HasTarget(target, lun)) {
      out.srbStatus = 0x04;
      out.haStat = 0x11;
      return out;
    }
    simrec::DataDir d = dir == Direction::kIn ? simrec::DataDir::kIn : dir == Direction::kOut ? simrec::DataDir::kOut : simrec::DataDir::kNone;
    simrec::ScsiOutcome r = recorders_[target]->Execute(cdb, cdbLength, d, data, length);
    if (r.timedOut) {
      out.timedOut = true;
      return out;
    }
    out.residual = length - r.transferred;
    if (r.status != simrec::kStatusGood) {
      out.srbStatus = 0x04;
      out.targStat = r.status;
      std::copy(r.sense, r.sense + 18, out.sense);
    }
    return out;
  }
  std::vector<std::shared_ptr<simrec::SimRecorder>> recorders_;
};

constexpr size_t kMaxSimulatedRecorders = 8;  // the targets of one bus

}  // namespace

std::shared_ptr<ScsiBus> MakeSimulatedBus(const std::string& discList, std::vector<std::string>* warnings,
                                          double pace, const std::string& nextDiscs, const std::string& faultText,
                                          std::chrono::milliseconds answerDelay) {
  std::vector<simrec::Fault> faults;
  if (!faultText.empty() && !simrec::ParseFaults(faultText, faults)) {
    if (warnings) warnings->push_back("SIMDRIVE_FAULTS: not a list of faults: " + faultText);
    faults.clear();
  }
  auto bus = std::make_shared<SimulatedBus>();
  size_t pos = 0;
  while (pos <= discList.size()) {
    size_t comma = discList.find(',', pos);
    std::string path = discList.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? discList.size() + 1 : comma + 1;
    if (path.empty()) continue;
    std::string error;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && !simrec::DiscFile::Create(path, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) {
      if (warnings) warnings->push_back(error);
      continue;
    }
    if (bus->recorders_.size() >= kMaxSimulatedRecorders) {
      if (warnings) warnings->push_back(path + ": only eight simulated recorders are served; this one is left out");
      continue;
    }
    auto recorder = std::make_shared<simrec::SimRecorder>();
    if (!recorder->Load(path, error)) {
      if (warnings) warnings->push_back(error);
      continue;
    }
    recorder->SetPace(pace);
    recorder->SetNextDiscs(nextDiscs);
    recorder->SetAnswerDelay(answerDelay);
    for (const simrec::Fault& fault : faults) recorder->InjectFault(fault);
    bus->recorders_.push_back(recorder);
  }
  if (bus->recorders_.empty()) return nullptr;
  return bus;
}

double SimulatedPace() {
  const char* text = std::getenv("TESSARO_SIMULATED_PACE");
  if (!text || !*text) return 1;
  char* end = nullptr;
  const double pace = std::strtod(text, &end);
  return end && !*end && pace >= 0 && pace <= 1000 ? pace : 1;
}

std::chrono::milliseconds SimulatedAnswerDelay() {
  const char* text = std::getenv("TESSARO_SIMULATED_ANSWER_DELAY");
  if (!text || !*text) return std::chrono::milliseconds(0);
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (!end || *end || !(seconds >= 0 && seconds <= 600)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

std::string SimulatedFaults() {
  const char* text = std::getenv("SIMDRIVE_FAULTS");
  return text ? text : "";
}

std::string SimulatedNextDiscs() {
  const char* text = std::getenv("TESSARO_SIMULATED_NEXT_DISCS");
  return text ? text : "";
}

std::shared_ptr<ScsiBus> MakeSimulatedBus(std::vector<std::shared_ptr<simrec::SimRecorder>> recorders) {
  auto bus = std::make_shared<SimulatedBus>();
  bus->recorders_ = std::move(recorders);
  return bus;
}

}  // namespace aspi
