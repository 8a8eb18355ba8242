// The "CD in Recorder" step: waits for a disc in the chosen recorder that suits a write, or shows what is
// in it (disc information, close session, erase). The window build installs the dialog; without it the
// disc in the recorder is checked once and taken when it suits (what the dialog's OK would take), and
// otherwise the reason is shown and the step counts as cancelled.
#pragma once

#include <functional>

#include "DiscCheck.h"
#include "aspi.h"
#include "receng.h"
#include "wintypes.h"

enum : UINT {
  IDS_DIR_INSERT_DISC = 1109,
  IDS_DIR_INFORMATION = 1110,
};

struct DiscInRecorderArgs {
  int timeoutSeconds = -1;
  BOOL closeSessionPage = FALSE;
  LONG requiredAddress = -1;
  LONG requiredSize = -1;
  int requiredTracks = -1;  // -1: information only
  BOOL oversizeAllowed = FALSE;
  int initialPage = 0;      // 0 information, 3 close session, 4 erase
  DWORD requirements = 0;
  UINT titleId = 0;  // the window's title; 0: by requiredTracks
  // Beyond the capacity, a test run can still come before the write (not for a disc the running recording
  // asks for): the capacity question offers it only then.
  BOOL testRunPossible = TRUE;
  // The recorder whose disc is asked for and shown (packed id); none: the first chosen recorder.
  DWORD recorderId = 0xFFFFFFFFu;
};

// Selects the recorder the arguments name (the first chosen one when they name none); 0 when it cannot be.
int SelectRecorderFor(const DiscInRecorderArgs& args);

// Runs the dialog; TRUE when it ended with OK. disc (may be null) receives the disc information shown
// last (null when none was read).
using DiscInRecorderRunner = std::function<BOOL(const DiscInRecorderArgs& args, _DISC_EX** disc)>;
void SetDiscInRecorderRunner(DiscInRecorderRunner runner);
bool HasDiscInRecorderRunner();

BOOL DoDiscInRecorderDlg(const DiscInRecorderArgs& args, _DISC_EX** disc);
BOOL DoDiscInRecorderDlg(int timeoutSeconds, BOOL closeSessionPage, LONG requiredAddress, LONG requiredSize,
                         _DISC_EX** disc, int requiredTracks, BOOL oversizeAllowed, int initialPage,
                         DWORD requirements);

// The tray state of the selected recorder (TRAY_ values; other values are unknown states).
int QueryTrayStatus();
// The disc in the selected recorder checked against the arguments, as the dialog's automatic check does;
// disc receives the information read (null when none).
DiscCheckResult CheckDiscInRecorder(const DiscInRecorderArgs& args, _DISC_EX** disc);
