/*
 * Keeps one hold state for the whole process, which the host sets and the job waits on before a
 * pass or a write.
 */
#include "JobHold.h"

#include <condition_variable>
#include <mutex>

#include "recjob.h"

namespace {

struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  // 0 runs, 1 holds, 2 stops; a stop lasts until the host sets another state.
  DWORD state = 0;
};

Hold& TheHold() {
  static Hold hold;
  return hold;
}

}  // namespace

namespace receng {

bool PassHold() {
  Hold& h = TheHold();
  std::unique_lock<std::mutex> lock(h.mutex);
  h.changed.wait(lock, [&] { return h.state != 1; });
  return h.state != 2;
}

}  // namespace receng

extern "C" DWORD Q9RE_HoldJob(DWORD state) {
  if (state > 2) return RE_PARAMETER;
  Hold& h = TheHold();
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    h.state = state;
  }
  h.changed.notify_all();
  return 0;
}
