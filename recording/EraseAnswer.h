// Whether a recorder can erase, as the window asks on every idle update: the drive is asked on a worker
// of its own, never on the asking thread, and the asker is answered at once from the last answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "wintypes.h"

class EraseAnswer {
 public:
  ~EraseAnswer();
  // The last answer for the recorder (false while none is known); the drive is asked again when the
  // answer is older than kFresh or was for another recorder.
  bool CanErase(DWORD recorderId);
  // Waits until a question under way has been answered.
  void Wait();

  static constexpr std::chrono::seconds kFresh{2};

 private:
  void Ask(DWORD recorderId);

  std::mutex mutex_;
  std::condition_variable answered_;
  std::thread worker_;
  DWORD id_ = DWORD(-1);
  bool known_ = false;
  bool canErase_ = false;
  bool asking_ = false;
  std::chrono::steady_clock::time_point askedAt_{};
};
