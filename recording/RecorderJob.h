// The recording job: the document's track table turned into the engine's job tree (a header, discs,
// sessions, tracks), handed to Q9RE_ExecuteJob on the write worker, and the callbacks through which the
// engine pulls the track data, reports progress, asks for discs and asks what to do about errors.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "RecorderSummary.h"
#include "WriteJob.h"
#include "recjob.h"

// Strings of the recording job.
enum : UINT {
  IDS_RJ_TEST_WRITING = 174,
  IDS_RJ_UNKNOWN = 235,
  IDS_RJ_DISC_OF = 582,
  IDS_RJ_LEAD_IN = 583,
  IDS_RJ_LEAD_OUT = 584,
  IDS_RJ_TRACK_OF = 585,
  IDS_RJ_COPY_OF = 989,
  IDS_RJ_WRITING = 990,
  IDS_RJ_INSERT_DISC = 1109,
  IDS_RJ_NO_REAL_TIME = 6020070,
  IDS_RJ_EMPTY_TRACK = 7160000,
  IDS_RJ_TRACK_AT_ONCE = 8070001,
  IDS_RJ_CD_TEXT_LEFT_OUT = 8070002,
};

// The records of one job and what they point at; every pointer stays valid while the tree lives.
struct RecorderJobTree {
  RECJOB_HEADER header{};
  RECJOB_ERROR error{};
  std::deque<RECJOB_DISC> discs;
  std::deque<RECJOB_SESSION> sessions;
  std::deque<RECJOB_TRACK> tracks;
  std::deque<std::string> files;  // data file paths of the tracks
  std::vector<DWORD> ids;         // the chosen recorders, with more than one
  DWORD seconds = 0;              // estimated write time
  bool atOnceDropped = false;     // disc at once was asked for, but a session goes track at once
  bool cdTextDropped = false;     // and a CD-Text lead-in of such a session is left out
};

// Builds the tree for the tracks from the write's first track on: the header for the recorders and
// speed code given, then discs, sessions and tracks by the track flags, the disc options and the settings.
// The callbacks are left empty.
void BuildRecorderJobTree(const WRITE_JOB_PARAM& param, ZEB_TRACKINFO* table, int count, const _RECORDER_EX& info,
                          const CAppSettings& settings, const std::vector<DWORD>& recorderIds, DWORD speedCode,
                          RecorderJobTree& tree);

// Records the document's tracks on the chosen recorders: 1 when the engine finished without an error or
// an error question on the way, else 0 with the run's success cleared (a retry that then finished the job
// does not make it a success; a cancel by the user sets its cancel flag).
int RunRecorderJob(WRITE_JOB_PARAM* param, ZEB_TRACKINFO* table, int count);
// The buffer bar's percent; a recorder that reports no buffer size counts as empty.
int BufferPercent(DWORD level, DWORD size);
// The engine code of the last RunRecorderJob (0 success).
DWORD LastRecorderJobCode();
// Per chosen recorder of the last job on several recorders: its result code and the block it failed at.
const std::vector<RecorderResult>& RecorderJobResults();
