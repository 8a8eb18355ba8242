// Disc verify: every file of a data-disc project that belongs on the disc is opened on the disc (by its
// Joliet name, else its ISO 9660 name) and compared byte by byte with its source. Differences, unreadable
// files and recovered read errors become log lines; the caller shows the outcome.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "wintypes.h"

class CCDJobFSys;

struct VerifyRun {
  std::atomic<bool> cancel{false};
  BOOL useJoliet = TRUE;  // "Generate Joliet"
  int retries = 10;       // "Retries"
  CString discRoot;       // where the disc's files are (the drive's mount point)
  CString driveName;      // for the insert-disc question
  // The volume label of the disc in the drive (empty when it cannot be read).
  std::function<CString()> readLabel;
  // Where the files of the disc in the drive are now, read after each disc's label check (a disc is
  // mounted under a folder of its own); unset or empty: discRoot stays.
  std::function<CString()> readRoot;
  // Opens a file of the disc (a descriptor, or -1 with errno set); unset: the file is opened directly.
  std::function<int(const CString& path)> openDisc;
  // Progress: percent and the text of the entry being verified (may be empty).
  std::function<void(int percent, const CString& text)> progress;
  std::vector<CString> log;  // the verify log's lines
  BOOL aborted = FALSE;
};

// Verifies the job's tree against the disc; returns the aborted flag (also in run.aborted).
BOOL VerifyProjectDisc(CCDJobFSys& job, VerifyRun& run);
