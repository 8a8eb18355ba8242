/*
 * Moves a thread into the writer's real-time class and folds the outcomes of the job's threads
 * into one shared atomic. The first error sticks there until ResetWriterSchedulingResult, so a job
 * that skips the reset reports the previous one's refusal.
 */
#include "WriterPriority.h"

#include <algorithm>
#include <atomic>

namespace receng {

namespace {

std::atomic<SchedulerCall> g_call{nullptr};
std::atomic<int> g_result{-1};

}  // namespace

void SetSchedulerCall(SchedulerCall call) { g_call = call; }

int RaiseWriterThread(pthread_t thread) {
  sched_param param{};
  param.sched_priority = std::clamp(kWriterPriority, sched_get_priority_min(kWriterPolicy),
                                    sched_get_priority_max(kWriterPolicy));
  const SchedulerCall call = g_call.load();
  const int error = call ? call(thread, kWriterPolicy, &param) : pthread_setschedparam(thread, kWriterPolicy, &param);
  // The first refusal stays; a success counts only while nothing was refused.
  int none = -1;
  if (error) {
    // Fails when another thread has already reported; a 0 then gives way to this error, while an
    // earlier error stays.
    if (!g_result.compare_exchange_strong(none, error)) {
      int ok = 0;
      g_result.compare_exchange_strong(ok, error);
    }
  } else {
    g_result.compare_exchange_strong(none, 0);
  }
  return error;
}

int WriterSchedulingResult() { return g_result.load(); }
void ResetWriterSchedulingResult() { g_result = -1; }

}  // namespace receng
