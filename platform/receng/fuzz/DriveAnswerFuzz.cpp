// libFuzzer target: the recording engine finding a drive and reading its disc from any answers the drive
// gives (FuzzDriveBus). Whatever the answers, the disc information holds only tracks a disc can hold.
#include <chrono>
#include <cstdint>
#include <memory>

#include "EngineState.h"
#include "FuzzDriveBus.h"
#include "FuzzScratch.h"
#include "receng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzScratch();
  aspi::SetBuses({std::make_shared<FuzzDriveBus>(data, size)});
  int count = 0;
  Q9RE_GetAvailRecorder(&count);
  // Each input stands alone: no drive's thread of this input answers into the next (nor holds its memory
  // when the input's leaks are counted).
  receng::AwaitRecordersAnswered(std::chrono::seconds(60));
  if (count > 0 && Q9RE_SelectRecorder(0)) {
    _DISC_EX* disc = nullptr;
    DWORD error = 0;
    if (Q9RE_GetDiscInfo(1, &disc, &error) == 0 && disc) {
      int tracks = 0;
      for (const _DISC_TRACK_EX* t = disc->firstTrack; t; t = t->next, ++tracks)
        if (t->start < 0 || t->end < t->start) __builtin_trap();
      if (tracks != disc->tracks) __builtin_trap();
    }
  }
  Q9RE_SelectRecorder(DWORD(-1));
  aspi::SetBuses({});
  Q9RE_GetAvailRecorder(nullptr);
  return 0;
}
