// The texts of the CD Extra builder (res/xtraforge.<lang>.txt).
#pragma once

#include "wintypes.h"

namespace xtra {

inline constexpr UINT IDS_TOO_MANY_TRACKS = 4;
inline constexpr UINT IDS_ENCODE_IMAGE = 5;
inline constexpr UINT IDS_ISO_STRUCTURE = 6;
inline constexpr UINT IDS_SUB_INFO = 7;
inline constexpr UINT IDS_DATA_TRACK_IMAGE = 8;
inline constexpr UINT IDS_PROJECT_UNREADABLE = 6200000;   // %1 the project file
inline constexpr UINT IDS_PROJECT_DAMAGED = 6200001;      // %1 key, %2 section
inline constexpr UINT IDS_PICTURE_NAME = 6200002;         // %1 the picture name
inline constexpr UINT IDS_TOO_MANY_LANGUAGES = 6200003;
inline constexpr UINT IDS_NO_TRACKS = 6200004;
inline constexpr UINT IDS_CAPTION = 6200005;            // the message boxes' title
inline constexpr UINT IDS_NO_FORMATTER = 6340000;       // the calling program exports no formatter

}  // namespace xtra
