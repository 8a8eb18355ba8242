// An audio project appended to an open disc: how many of the project's tracks already stand on the disc,
// in order, so that only the rest is written.
#pragma once

#include "ZebRecords.h"
#include "receng.h"

// The table index of the first project track that is not on the disc; 0 when the disc does not hold the
// project's first tracks (a mismatch, a data track on the disc, or a disc with more tracks than match).
// A disc track matches a project track when its length (end - start) is the track's block count, or that
// plus the gap that follows it (the next track's pregap, else 150 blocks), or that plus 2.
int MatchTracksOnDisc(const ZEB_TRACKINFO* table, int count, const _DISC_EX& disc);
