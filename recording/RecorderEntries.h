// How the recorder page sees the engine's list: entry flags of a recorder and its same-model chain.
#pragma once

#include <vector>

#include "receng.h"

enum : DWORD {
  REC_ENTRY_ASSIGNED = 0x1,  // reached through a driver assignment made by hand
  REC_ENTRY_SEVERAL = 0x2,   // one of several recorders of the same model
  REC_ENTRY_CHAIN_FIRST = 0x4,
};
DWORD RecorderEntryFlags(const _q9recengdevice* device);
// The recorders the recorder combo offers: single recorders and the first of each same-model chain.
std::vector<_q9recengdevice*> OfferedRecorders();
// The same-model chain an entry belongs to, from its first recorder on.
std::vector<_q9recengdevice*> SameModelChain(const _q9recengdevice* device);
