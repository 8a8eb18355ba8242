// The host callbacks that hand plug-ins the chosen recorder's information and the disc in it.
#pragma once

#include "wintypes.h"

// The information block of the first chosen recorder: 0 with *out set, else the no-recorder status.
DWORD RecorderInfoForHost(void** out);
// The disc in the first chosen recorder, selected for the call when none is: 0 with *out set, else the
// engine's status. Asked through RunDriveQuestion: from the window thread the window is served meanwhile.
DWORD DiscInfoForHost(void** out);
// Installs both in the host services.
void RegisterHostDiscCallbacks();
