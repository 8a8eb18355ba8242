// The closing text of a write on several recorders at once: one line per recorder that is still known,
// saying whether its write finished or where it failed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "aspi.h"
#include "wintypes.h"

enum : UINT {
  IDS_SUMMARY_HEADING = 1027,
  IDS_SUMMARY_ERROR = 1028,
  IDS_SUMMARY_SUCCESS = 1029,
};

// One chosen recorder's outcome: its packed id, its result code (0 to begin with) and the block it
// failed at (-1 to begin with).
struct RecorderResult {
  DWORD id = 0;
  DWORD code = 0;
  LONG block = -1;
};

// What the summary asks: a recorder's drive name (false when the recorder is gone) and the text of an
// error code.
struct SummaryLookups {
  std::function<bool(DWORD id, std::string& driveName)> driveName;
  std::function<std::string(DWORD code)> errorText;
};

// The summary text; empty when no recorder is known any more.
std::string ComposeRecorderSummary(const std::vector<RecorderResult>& results, const SummaryLookups& lookups);
// The same with the program's recorder list and the recording engine's error texts.
std::string ComposeRecorderSummary(const std::vector<RecorderResult>& results);
