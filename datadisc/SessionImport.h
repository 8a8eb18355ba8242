// Reading one recorded session of a disc into previous-session entries of a data-disc tree: the system
// area, the primary and the Joliet volume descriptor, the Joliet directory link table and every ISO 9660
// and Joliet directory. Disc data is outside input: every record is bounded by its block, every extent
// by the session, each directory is read once, and nesting and counts are limited. A failed or cancelled
// import takes back every entry it added, so the tree is as it was before.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "lumvol.h"
#include "wintypes.h"

class CFsDirEntry;

// Limits of what one import takes.
inline constexpr int kImportMaxDepth = 64;
inline constexpr size_t kImportMaxEntries = 1000000;
inline constexpr DWORD kImportMaxDirectoryBytes = 16u << 20;

// Where the blocks come from: reads count (1 to 16) 2048-byte blocks from first into out; false with the
// engine's code in *error on failure.
using SessionBlockReader = std::function<bool(DWORD first, DWORD count, BYTE* out, DWORD* error)>;

struct SessionImportRun {
  SessionBlockReader read;
  DWORD sessionStart = 0;  // first block of the session's first track
  DWORD sessionEnd = 0;    // first block after the session's last track: nothing is read at or after it
  int retries = 10;        // reads of the primary descriptor after the first
  int retryDelayMs = 500;
  const char* systemAreaFile = nullptr;  // receives the system area when it is not all zero
  int saved = 0;                         // out: the system area was written to the file
  BOOL wantJoliet = TRUE;                // in: import the Joliet tree too
  BOOL foundJoliet = FALSE;              // out: the session has a Joliet descriptor
  BOOL foundRockRidge = FALSE;           // out: the session's root carries the SUSP mark (Rock Ridge)
  VOLREC* volume = nullptr;              // receives the volume texts and dates (may be null)
  std::atomic<int>* cancel = nullptr;    // polled between reads and records (may be null)
  // Progress: a text (empty: none) and a percent (-1: none).
  std::function<void(const CString& text, int percent)> progress;
  // Names the import changed (control characters, separators), as "old name -> new name" lines.
  std::vector<CString> renamed;
  BOOL cancelled = FALSE;  // out: the import stopped at the user's request
  BOOL quiet = FALSE;      // in: nothing is shown; a question about a damaged record is answered Cancel
  BOOL detached = FALSE;   // in: the entries stay out of the formatter's volume (a tree only looked at)
};

// TRUE when block start + 16 holds an ISO 9660 volume descriptor ("CD001", version 1), read with retries.
// With showErrors a failure is shown. With label (33 bytes) the descriptor must be the primary one and
// its volume identifier (32 characters, trailing blanks removed) is copied.
BOOL CheckSessionPvd(SessionImportRun& run, BOOL showErrors, char* label);

// Reads the session into root (entries appended to it). TRUE when imported. On failure or cancel every
// entry added is removed again; the failure has been shown.
BOOL ImportSessionTree(SessionImportRun& run, CFsDirEntry* root);

// A volume date of a descriptor (16 digits and an offset byte) as the volume record's 8 bytes; all zero
// when the date is not specified or impossible.
void VolumeDateFromDescriptor(const BYTE* field, BYTE out[8]);
