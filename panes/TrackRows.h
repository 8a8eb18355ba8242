// The rows of the track list, worked out from the document's track table: numbering across discs and
// sessions, the header row of the project type, continuation rows of file-system tracks and the texts
// of the nine columns. Plain C++ so that the rules can be checked without a window.
#pragma once

#include <array>
#include <vector>

#include "CDJob.h"
#include "ZebRecords.h"
#include "wintypes.h"

class CTessaroDoc;

inline constexpr int kTrackColumns = 9;
// Small type icon of a continuation row, and the state image of the header row.
inline constexpr int kContinuationImage = 33;
inline constexpr int kHeaderStateImage = 5;

struct TrackRow {
  CCDJob* job = nullptr;            // null: the header row
  int jobNumber = 0;                // 1-based, in track order
  ZEB_TRACKINFO* record = nullptr;  // the record in the document's track table (valid until it is rebuilt)
  DWORD flags = 0;                  // the record's flags as they were at the fill
  int trackOnDisc = 0;
  int trackInJob = 0;
  int recordInJob = 0;              // 0-based among the job's records, a lead-in record counted
  bool continuation = false;
  int tableIndex = -1;
  int disc = 0;
  int session = 0;
  intptr_t key = 0;                 // job and track in job; stable across refills
  int image = 0;                    // small type icon
  int stateImage = 0;
  std::array<CString, kTrackColumns> texts;
};

struct TrackRowsResult {
  std::vector<TrackRow> rows;
  bool writable = true;
  int layoutIndicator = -1;
  DWORD writePosition = 0;
  DWORD meterSize = 0;  // 0: unchanged
};

// Time text of a block count: "mm:ss:ff", or "hh:mm:ss:ff" beyond 90 minutes.
CString TrackTimeText(DWORD blocks);
// "O", "P", "C", "I" in that order as the record has them.
CString TrackFlagsText(const ZEB_TRACKINFO& record);
// State image of a record's two-bit colour field.
int TrackStateImage(DWORD flags);
// The rows of a track table of count records (the document gives the project type and its head).
TrackRowsResult BuildTrackRows(const CTessaroDoc& doc, ZEB_TRACKINFO* table, int count);
