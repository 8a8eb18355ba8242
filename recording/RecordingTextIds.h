// String-table ids of the recording texts (res/*.txt of this folder).
#pragma once

#include "wintypes.h"

constexpr UINT IDS_IMG_WRITE_FAILURE = 194;     // "Write failure. Disc may be full."
constexpr UINT IDS_TRACK_MODE_INVALID = 215;
constexpr UINT IDS_PROJECT_OPEN_ERROR = 403;
constexpr UINT IDS_ERROR_WRITING_TO = 437;
constexpr UINT IDS_NO_FILE_SPECIFIED = 440;
constexpr UINT IDS_REPLACE_INPUT_FILE = 557;
constexpr UINT IDS_IMAGE_OPEN_ERROR = 1037;
constexpr UINT IDS_TYPE_RAW_NAME = 1115;
constexpr UINT IDS_TYPE_RAW_DESCRIPTION = 1116;
constexpr UINT IDS_TYPE_CDIMG_NAME = 1119;
constexpr UINT IDS_TYPE_CDIMG_DESCRIPTION = 1120;
constexpr UINT IDS_ERROR_OPENING_FILE = 20007;
constexpr UINT IDS_ERROR_READING_FILE = 20027;
constexpr UINT IDS_TRACK_FILE_UNKNOWN = 20028;  // "%1\n\nThis file cannot be a track: ..."
