// The preview of the file selected in File Open: a project file's description, disc type, disc time
// and tracks, or a disc image's title, length, sessions and tracks; empty for anything else.
#pragma once

#include <functional>

#include "wintypes.h"

// String table ids of the preview texts.
enum : UINT {
  IDS_PREVIEW_DESCRIPTION = 411,
  IDS_PREVIEW_DISC_IMAGE = 1035,
  IDS_PREVIEW_LENGTH = 905,
  IDS_PREVIEW_SESSION = 524,
  IDS_PREVIEW_TRACK = 564,
};

// The preview of a project file (".CPJ") from its "Tessaro Project" section.
CString ProjectFilePreview(const char* path);
// The reader of disc images (".q9d"), installed by the image file module; unset: no preview.
std::function<CString(const char* path)>& DiscImagePreviewReader();
// By the file's extension (any case); empty for other files and files that cannot be read.
CString FilePreview(const char* path);

// One track line of a disc image preview: tab, "Track nn: ", "Length: mm:ss:ff" of the blocks from
// start to the inclusive end, " (mode)", line feed.
CString ImageTrackPreviewLine(int track, int start, int end, const char* modeName);
