// The write's view of the disc in the recorder: a copy of the disc information read during the write's
// disc step, kept for the diagnostic report (the engine's own record lives only until its next call).
#pragma once

#include <vector>

#include "receng.h"

struct DiscSnapshot {
  bool valid = false;
  _DISC_EX disc{};
  std::vector<_DISC_TRACK_EX> tracks;  // in disc order; the record's track links are not kept
};

// Copies the record (at most 99 tracks); null makes the snapshot invalid.
void RememberDiscSnapshot(const _DISC_EX* disc);
void ForgetDiscSnapshot();
const DiscSnapshot& GetDiscSnapshot();
