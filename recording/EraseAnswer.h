// Whether a recorder can erase, as the window asks on every idle update: the drive is asked on a worker
// of its own, never on the asking thread, and the asker is answered at once from the last answer. The
// answer's end does not wait for a question under way (a slow drive never holds up the exit).
#pragma once

#include <chrono>
#include <memory>

#include "DriveWorker.h"
#include "wintypes.h"

class EraseAnswer {
 public:
  EraseAnswer();
  ~EraseAnswer();
  // The last answer for the recorder (false while none is known); the drive is asked again when the
  // answer is older than kFresh or was for another recorder.
  bool CanErase(DWORD recorderId);
  // Waits until a question under way has been answered.
  void Wait();

  static constexpr std::chrono::seconds kFresh{2};

  struct Facts;  // shared with the question under way

 private:
  std::shared_ptr<Facts> facts_;
  DriveWorker worker_;  // dropped first: a question under way keeps the facts it writes
};
