// The writer thread's scheduling: it takes a real-time class where the system allows it, as burners on
// Linux do, so that a loaded machine does not keep it from the drive longer than the drive's buffer lasts.
// Where the system refuses (no CAP_SYS_NICE, RLIMIT_RTPRIO 0) the write goes on at the priority it has.
#pragma once

#include <pthread.h>
#include <sched.h>

namespace receng {

inline constexpr int kWriterPolicy = SCHED_RR;
inline constexpr int kWriterPriority = 10;  // modest: above normal work, below the system's own threads

// The call that sets a thread's class (pthread_setschedparam's form: 0 or the error); tests replace it to
// make it refuse. Null puts the system's call back.
using SchedulerCall = int (*)(pthread_t thread, int policy, const sched_param* param);
void SetSchedulerCall(SchedulerCall call);

// Puts the thread into the writer's real-time class; answers 0 or the system's error. The class goes with
// the thread: a writer thread ends with its track.
int RaiseWriterThread(pthread_t thread);

// How the writer threads of the job under way (or of the last one) fared: -1 none started yet, 0 all in
// the real-time class, else the error of the first refusal.
int WriterSchedulingResult();
void ResetWriterSchedulingResult();

}  // namespace receng
