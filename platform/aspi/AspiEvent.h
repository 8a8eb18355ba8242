// The completion event of an ASPI request (auto-reset). The manager sets it when a command completes,
// or marks it expired when the command never will; a wait then fails at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "wintypes.h"

namespace aspi {

class AspiEvent {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    cv_.notify_all();
  }
  void Expire() {
    std::lock_guard<std::mutex> lock(mutex_);
    expired_ = true;
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = expired_ = false;
  }
  // True when set within the time (then reset again); false on time-out or expiry.
  bool Wait(DWORD ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool woke = cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_ || expired_; });
    if (!woke || !signalled_) {
      expired_ = false;
      return false;
    }
    signalled_ = false;
    return true;
  }
  void WaitForever() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
  bool expired_ = false;
};

}  // namespace aspi
