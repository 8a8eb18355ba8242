// The write with the layout at hand, beside the formatter's calls of lumvol.h.
#pragma once

#include "lumvol.h"

extern "C" {
// IsoFmtWriteVolume with the layout of the last IsoFmtLayout, for a caller that has written no node or
// volume record field since: laid out again only when a call since may have changed it, when it placed
// fixed extents (which the next layout may nest inside files), or when a write took it already (a write
// gives the layout's records back).
int IsoFmtWriteVolumeAsLaidOut(int rawMode);
}
