// What the "CD in Recorder" sheet shows and does beyond the check: the rows of its pages, the erase types
// a recorder offers, when the close page applies, and the two operations on the disc.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "receng.h"
#include "wintypes.h"

enum : UINT {
  IDS_DO_FINALIZING = 176,
  IDS_DO_BLANKED = 757,
  IDS_DO_ERASE_WARNING = 764,
  IDS_DO_ENGINE_ERROR = 968,
  IDS_DO_FREE_SPACE_FORM = 6020023,
};

// The erase types a recorder offers, in the page's order: (text id, engine erase type). mask: bit n set
// when the recorder supports type n.
std::vector<std::pair<UINT, DWORD>> EraseTypesFor(WORD mask);
// The close page applies: an open last session with a track on a CD kind of medium.
bool CloseSessionApplies(const _DISC_EX* disc);
// The erase page applies: rewritable media.
bool EraseApplies(const _DISC_EX* disc);

// One label and value per row of the Disc Info page (requiredAddress / requiredSize -1: not given).
std::vector<std::pair<std::string, std::string>> DiscInfoRows(const _DISC_EX* disc, LONG requiredAddress,
                                                              LONG requiredSize);
// The Details page's rows.
std::vector<std::pair<std::string, std::string>> DiscDetailRows(const _DISC_EX* disc);
// The Tracks page: per track its number, session, start, length and contents.
std::vector<std::vector<std::string>> DiscTrackRows(const _DISC_EX* disc);

// Erases the disc in the selected recorder; the text to show afterwards (empty: nothing to say, or
// success while a write waits). Runs on a worker thread.
std::string EraseDisc(DWORD eraseType, bool startRecordingAfter);
// Closes the last session or finalizes the disc (mode 3 / 2), reporting to the progress window
// ("Finalizing...", percent) when one is up; the text to show afterwards, empty on success.
std::string FinalizeDisc(BYTE mode);
