// What the recording job asks of the windows while the engine runs: a new disc, the answer to a write
// error, and the progress window's parts beyond its texts and bars. The window build installs them;
// without them, message boxes stand in and their OK answer is taken.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recjob.h"
#include "wintypes.h"

// A new disc is wanted (the arguments of the "CD in Recorder" dialog).
struct NewDiscAsk {
  int timeoutSeconds = -1;
  LONG writePosition = -1;
  DWORD sizeRequired = 0;
  int trackCount = -1;
  BOOL oversizeAllowed = FALSE;
  DWORD requirementFlags = 0;  // disc requirement flags of the write
  DWORD recorderId = 0xFFFFFFFFu;  // packed id of the recorder the disc is for (none: the first chosen)
};

struct RecorderJobHooks {
  // TRUE when a suitable disc is in the recorder, FALSE when the user cancelled.
  std::function<BOOL(const NewDiscAsk& ask)> askForDisc;
  // Called after a new disc came, so the write sees the disc now in the recorder.
  std::function<void()> discChanged;
  // The recording error dialog: true when it ended with OK, with the chosen action in error.action and
  // a new speed, when chosen, in the error's speed record.
  std::function<bool(RECJOB_ERROR& error)> errorDialog;
  // The write-failure dialog of a write beyond the capacity of the medium; the action in error.action.
  std::function<void(RECJOB_ERROR& error)> beyondCapacityDialog;
  // Progress window: seconds left (-1 unknown), buffer bar percent, buffer bar on or off, Cancel on or off.
  std::function<void(int seconds)> timeLeft;
  std::function<void(int percent)> bufferPercent;
  std::function<void(bool enable)> bufferEnable;
  std::function<void(bool enable)> cancelEnable;
  // Several recorders: their row names once, then their result codes as they change.
  std::function<void(const std::vector<std::string>& names)> targetNames;
  std::function<void(const std::vector<DWORD>& codes)> targetResults;
};
void SetRecorderJobHooks(RecorderJobHooks hooks);
const RecorderJobHooks& GetRecorderJobHooks();

// The first recovery action the error dialog lists among the allowed ones (what its OK gives untouched);
// 0x5 (cancel all) when none fits.
DWORD DefaultRecoveryAction(DWORD allowed);
