// The one notice that a shared temporary folder of the user's was refused (another user's, or a link) and
// the program keeps its locks, endpoints and temporary files in the user's own fallback folder instead.
#pragma once

#include "wintypes.h"

// Shows the notice when a folder was refused and it was not shown yet; true when it was shown.
bool ReportRefusedSharedFolder();

// The one notice that a folder of the user's own settings, logs or reports was refused (a link, another
// user's, or one others may write) and nothing is kept there; true when it was shown.
bool ReportRefusedOwnFolder();
// The notice's text for folder.
CString OwnFolderRefusalText(const CString& folder);
