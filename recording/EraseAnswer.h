// Whether a recorder can erase, as the window asks on every idle update: the drive is asked on a worker
// of its own, never on the asking thread, and the asker is answered at once from the last answer. The
// drive is asked for a recorder the answer does not know yet and after its disc changed, never because
// time passed: an idle program sends the drive nothing. The answer's end does not wait for a question
// under way (a slow drive never holds up the exit).
#pragma once

#include <memory>

#include "DriveWorker.h"
#include "wintypes.h"

class EraseAnswer {
 public:
  EraseAnswer();
  ~EraseAnswer();
  // The last answer for the recorder (false while none is known); the drive is asked when there is none
  // for it yet or its disc changed since.
  bool CanErase(DWORD recorderId);
  // A disc came or went: the next CanErase asks the drive again (the last answer stands meanwhile).
  void DiscChanged();
  // The recorders were dropped: nothing is known any more, and a question under way is not taken.
  void Forget();
  // Waits until a question under way has been answered.
  void Wait();

  struct Facts;  // shared with the question under way

 private:
  std::shared_ptr<Facts> facts_;
  DriveWorker worker_;  // dropped first: a question under way keeps the facts it writes
};
