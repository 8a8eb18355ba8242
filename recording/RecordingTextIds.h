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
// What a track file or disc image is not.
constexpr UINT IDS_WAVE_NOT_CD_AUDIO = 7221000;  // "%1\n\nThis WAVE file is not CD audio: %2, ..."
constexpr UINT IDS_WAVE_INTEGER_PCM = 7221001;
constexpr UINT IDS_WAVE_FLOAT = 7221002;
constexpr UINT IDS_WAVE_ALAW = 7221003;
constexpr UINT IDS_WAVE_MULAW = 7221004;
constexpr UINT IDS_WAVE_ADPCM = 7221005;
constexpr UINT IDS_WAVE_OTHER_FORMAT = 7221006;  // "sound of format %1"
// Why a noted source (track file, disc image) is not read; the same texts as the data disc's.
constexpr UINT IDS_SOURCE_REPLACED = 7180000;
constexpr UINT IDS_SOURCE_THROUGH_OTHERS_LINK = 7180001;
constexpr UINT IDS_SOURCE_THROUGH_USERS_LINK = 1051001;  // %1 the link, %2 its owner
// What is wrong with a disc image that is refused.
constexpr UINT IDS_IMG_FAULT_CANNOT_OPEN = 7222000;
constexpr UINT IDS_IMG_FAULT_NOT_AN_IMAGE = 7222001;
constexpr UINT IDS_IMG_FAULT_HEADER = 7222002;
constexpr UINT IDS_IMG_FAULT_RECORDS = 7222003;
constexpr UINT IDS_IMG_FAULT_ORDER = 7222004;        // %1 the track, %2 the track before it
constexpr UINT IDS_IMG_FAULT_REPEATED = 7222005;
constexpr UINT IDS_IMG_FAULT_BLOCKS = 7222007;
constexpr UINT IDS_IMG_FAULT_INDEXES = 7222008;      // %2 the index
constexpr UINT IDS_IMG_FAULT_SESSIONS = 7222009;     // %2 the session
constexpr UINT IDS_IMG_FAULT_DATA_OUTSIDE = 7222010;
constexpr UINT IDS_IMG_FAULT_DATA_OVERLAP = 7222011; // %1 and %2 the tracks
constexpr UINT IDS_IMG_FAULT_SECTOR_SIZES = 7222012;
constexpr UINT IDS_IMG_FAULT_DATA_MISSING = 7222013;
