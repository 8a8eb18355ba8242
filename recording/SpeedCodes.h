// Write speeds as the recording engine takes them: a speed code is a single bit whose position names the
// multiplier (1, 2, 3, 4, then the even values 6 to 60).
#pragma once

#include <vector>

#include "receng.h"

// Multiplier of a speed code; 1 for an unknown code (none or several bits, or 0).
int SpeedMultiplier(DWORD code);
// The code of a multiplier, 0 when the table has none.
DWORD SpeedCodeOf(int multiplier);

// Every speed code the recorder supports up to the highest code, ascending, into codes (when not null);
// answers the index of the requested code in that list. A requested code the recorder lacks takes the
// fastest supported one below it, else the slowest; -1 (not chosen) takes the fastest. -1 when the
// recorder reports no speed.
int FillSpeedList(const _RECORDER_EX* info, DWORD requested, std::vector<DWORD>* codes, DWORD highest);
