// The one file a drag payload offers to an image job: the payload's files kind with exactly one item left.
#pragma once

#include "DragInfo.h"

// FALSE unless the payload holds exactly one remaining file item; then its full path, whether it is a
// folder, and the class bits of the remaining items.
BOOL OneDroppedFile(const void* payload, CString& path, BOOL* isFolder, WORD* classes);
