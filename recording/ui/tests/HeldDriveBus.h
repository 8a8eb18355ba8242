// A bus of one drive whose TEST UNIT READY takes until released (at most 20 s), as a worker's slow command;
// every other command answers at once with zeroed data (its INQUIRY a disk's).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "ScsiBus.h"

class HeldDriveBus : public aspi::ScsiBus {
 public:
  std::string Identifier() const override { return "HELD"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 0 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return {}; }
  aspi::ExecOutcome Execute(BYTE, BYTE, aspi::Direction, const BYTE* cdb, int, BYTE* data, DWORD length,
                            DWORD) override {
    if (data) std::memset(data, 0, length);
    if (cdb[0] != 0x00) return {};
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
    return {};
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false;
};
