// The File Open preview of a disc image file: "Disc Image File, Length: mm:ss:ff", its title, and a
// "Session n" line before the first track of each session, then one line a track.
#pragma once

#include "wintypes.h"

CString DiscImagePreviewText(const char* path);
// Installs it as the File Open preview of ".q9d" files.
void RegisterDiscImagePreview();
