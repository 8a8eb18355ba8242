// The shell's AutoPlay settings, switched off while the program runs and restored at exit.
#pragma once

#include "wintypes.h"

// Flags and state bits: 1 audio CD default verb (set / it existed), 2 the verb is empty, 4 the CD-ROM bit
// of "NoDriveTypeAutoRun" (rewrite / it was read), 8 that bit is set. Answers the state before the call,
// which passed back restores it. A setting that cannot be written keeps its state bits clear.
DWORD SetAutoPlay(DWORD flags);
