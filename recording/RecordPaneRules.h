// What the record pane shows and allows: the enabling rules over the recorder's write-mode and feature
// words, the project's demands and locked settings, the project type's presets and the "Experience"
// level; the option word a Record composes. Plain logic, no windows.
#pragma once

#include <string>
#include <vector>

#include "RecordPanePresets.h"
#include "receng.h"
#include "wintypes.h"

// Write-mode word bits (the recorder information at +0xAC).
enum : DWORD {
  RWM_TAO_SIMULATION = 0x20,
  RWM_DAO_SIMULATION = 0x40,
  RWM_TAO = 0x200,
  RWM_DAO = 0x400,
  RWM_MULTISESSION = 0x800,
  RWM_NO_FORCED_DAO = 0x4000000,
};
// Feature word bits (+0xB0).
enum : DWORD {
  RFE_SAO = 0x2,
  RFE_RAW = 0x4,
  RFE_RAW_SIMULATION = 0x8,
  RFE_NON_REAL_TIME = 0x100,
  RFE_BUP = 0x400,
  RFE_DVD = 0x800,
  RFE_OWSC = 0x1000,
};

// The pane's controls whose enabling or showing the rules decide.
enum RecordControl : int {
  RC_RECORD,
  RC_DISC_IMAGE,
  RC_SELECT,
  RC_SPEED,
  RC_COPIES,
  RC_UPCEAN,
  RC_FINALIZE_0,
  RC_FINALIZE_1,
  RC_FINALIZE_2,
  RC_SIMULATE_ONLY,
  RC_SIMULATE_THEN_WRITE,
  RC_WRITE_NOW,
  RC_TAO,
  RC_DAO,
  RC_CACHE,
  RC_BUP,
  RC_OWSC,
  RC_WRITE_MODE_GROUP,
  RC_COUNT
};

// Test choice of the three radios.
enum : int { kTestOnly = 0, kTestThenWrite = 1, kWriteNow = 2 };

struct RecordPaneInput {
  // Settings ("Recorder", "Formatter").
  BOOL testWrite = FALSE;
  BOOL testOnly = FALSE;
  BOOL dao = FALSE;
  int finalizeMode = 1;
  BOOL fullImage = FALSE;
  // The first chosen recorder; without one the words are not read. While they are still being read
  // (pending) nothing is refused for want of them and the speeds wait for them.
  bool haveRecorder = false;
  bool factsPending = false;
  DWORD writeModes = 0;
  DWORD features = 0;
  // The project.
  bool hasJobs = false;
  DWORD lockedMask = 0;        // the write settings the jobs demand (TOS_ bits)
  bool sessionTracks = false;  // a SESSION record after the first record
  bool daoRawTracks = false;   // a DAORAW record after the first record
  bool asksDao = false;        // the document's pregap flag
  bool asksTao = false;        // the document's multisession flag
  bool asksCachedDao = false;  // the document asks for cached data with disc at once
  RecordPanePresets presets;
  int experience = 10;
};

struct RecordPaneState {
  bool enabled[RC_COUNT] = {};
  bool visible[RC_COUNT] = {};
  int testChoice = kWriteNow;
  bool dao = false;
  int finalizeRadio = -1;  // 0..2, -1 none
  int finalizeMode = 1;    // the setting after the rules (a stored 1 without multisession becomes 0)
  bool cache = false;
  bool shortLayout = false;
};

// Test choice of the settings: 1 with "Test Write", else 0 with "Test Only", else 2.
int TestChoiceOf(BOOL testWrite, BOOL testOnly);
RecordPaneState ApplyRecordPaneRules(const RecordPaneInput& in);

// The option word of a Record (DISCOPT bits) from the settings and the recorder's feature word.
DWORD ComposeRecordOptions(BOOL testWrite, BOOL testOnly, int finalizeMode, BOOL fullImage, BOOL buPrevention,
                           BOOL dao, DWORD features);

// The speed word of a recorder information record (32-bit word when set, else the 16-bit one).
DWORD RecorderSpeedWord(const _RECORDER_EX* info);
