// Preview in the CD-ROM emulator: the data disc is built into a flat image that the emulator presents as
// its disc, so the tree can be looked at as a drive before anything is recorded.
#pragma once

#include "wintypes.h"

class CCDJobFSys;

enum : int { PREVIEW_FAILED = 0, PREVIEW_MOUNTED = 1, PREVIEW_LAYOUT_ERRORS = 2 };

// Builds the image ("EMU" temporary file, kept as the job's preview image until the next preview or the
// job's end) and mounts it. PREVIEW_LAYOUT_ERRORS: the layout has violations, which the caller shows; the
// other outcomes have been shown.
int PreviewDataDisc(CCDJobFSys& job);
