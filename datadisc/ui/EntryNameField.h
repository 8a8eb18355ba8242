// The name field of an entry in one file system: its length limit, the characters the name level lets
// the user type, and capitals as typed where the level does not keep case. Shared by the property pages
// and the conflict dialog.
#pragma once

#include "wintypes.h"

class CFilterEdit;

// Sets the field up for a Joliet name or an ISO 9660 name at the current level. Answers whether typed
// letters are raised to capitals.
bool SetUpEntryNameField(CFilterEdit* field, bool joliet, bool isFolder);
