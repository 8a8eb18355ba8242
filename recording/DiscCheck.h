// Whether the disc in the recorder suits a write: the medium's type against the project's kinds of
// track, the write address, the free space and tracks, and whether the disc takes any writing at all.
// Pure: the caller reads the disc, the tray and the settings.
#pragma once

#include <functional>

#include "receng.h"
#include "wintypes.h"

// Disc requirement bits of a write.
enum : DWORD {
  DREQ_DATA = 0x01,
  DREQ_AUDIO = 0x02,
  DREQ_OTHER = 0x04,
  DREQ_CLOSE_SESSION = 0x08,
  DREQ_LEAVE_OPEN = 0x10,
  DREQ_TEST_ONLY = 0x20,
  DREQ_TEST_FIRST = 0x40,
};

// Texts of the check.
enum : UINT {
  IDS_DC_NO_DISC = 494,
  IDS_DC_WRONG_DISC = 751,
  IDS_DC_NO_SPACE = 752,
  IDS_DC_READ_ONLY = 753,
  IDS_DC_NO_TRACKS = 959,
  IDS_DC_PACKET = 962,
  IDS_DC_CLOSES_ANYWAY = 1075,
  IDS_DC_WRONG_MEDIUM = 1076,
  IDS_DC_UNFORMATTED = 1078,
  IDS_DC_PLUS_R_TEST_FIRST = 6020000,
  IDS_DC_PLUS_R_TEST_ONLY = 6020001,
};

// Tray states of the query (byte 2 of its answer).
enum : int { TRAY_LOADED = 0, TRAY_NO_DISC = 1, TRAY_OUT = 2, TRAY_BUSY = 3 };

struct DiscCheckRequest {
  DWORD requirements = 0;
  LONG requiredAddress = -1;  // -1 any
  LONG requiredSize = -1;     // blocks, -1 none
  int requiredTracks = -1;    // free tracks, -1 none
  bool oversizeAllowed = false;
};

struct DiscCheckContext {
  LONG spaceBonus = 0;         // "@Recording Engine" "CD Space Bonus", blocks
  bool packetDisc = false;     // the disc belongs to a packet-writing driver
  bool overrideCheck = false;  // "Recorder" "Override Disc Check"
};

struct DiscCheckResult {
  bool accepted = false;
  UINT refusal = 0;          // why not, 0 when accepted or nothing to say
  UINT warning = 0;          // a warning to confirm before going on
  bool mayContinue = true;   // the count-down may continue by itself
};

// trayStatus: the tray's state after waiting out a busy drive. A disc that is out of the drive (no disc,
// tray open) is never accepted, not even with the override; a drive that stays busy or answers an
// unknown state is taken as it is.
// A closed disc takes nothing: its next writable address reads as none (-1).
void MarkClosedDisc(_DISC_EX* disc);

DiscCheckResult CheckDisc(const _DISC_EX* disc, int trayStatus, const DiscCheckRequest& request,
                          const DiscCheckContext& context);

// Queries the tray while it reports busy, for at most the given time; the last answer.
int WaitWhileTrayBusy(const std::function<int()>& query, int milliseconds);

// The context from the settings and the registry (the packet check has no driver here: false).
DiscCheckContext ReadDiscCheckContext();

// The project of requiredSize blocks goes beyond what the disc holds from its next writable block (with
// the space bonus); false when the disc has no writable block or no size is required.
bool BeyondCapacity(const _DISC_EX& disc, LONG requiredSize, LONG spaceBonus);
// "Before actually writing, perform a test run" of the capacity question, as last answered ("@Recording
// Engine" "Oversize Mode" 0, the default, asks for it).
bool OversizeTestRunAsked();
void StoreOversizeTestRun(bool testRun);
