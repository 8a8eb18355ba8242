// String-table ids of the data-disc job's texts (res/fsysjob.*.txt).
#pragma once

#include "wintypes.h"

constexpr UINT IDS_FS_EMPTY = 160;
constexpr UINT IDS_FS_BOOT_SOURCE = 268;
constexpr UINT IDS_FS_BOOT_PROPERTIES = 271;
constexpr UINT IDS_FS_CREATING_OUTPUT = 406;
constexpr UINT IDS_FS_EDITOR_START_FAILED = 439;
constexpr UINT IDS_FS_FORMATTING = 449;
constexpr UINT IDS_FS_ISO9660 = 602;
constexpr UINT IDS_FS_PARTITION_MAP_ERROR = 643;
constexpr UINT IDS_FS_CREATING_ISO_IMAGE = 660;
constexpr UINT IDS_FS_NONEMPTY_DISC = 662;
constexpr UINT IDS_FS_JOLIET = 688;
constexpr UINT IDS_FS_HFS_HYBRID = 689;
constexpr UINT IDS_FS_SHARED_FILES = 690;
constexpr UINT IDS_FS_IMPORTED_SESSION = 696;
constexpr UINT IDS_FS_VIEW_LOG = 960;  // in the write's table (core/res/write)
constexpr UINT IDS_FS_BOOT_OPEN_ERROR = 1038;
constexpr UINT IDS_FS_MEDIUM_CHANGED = 20026;
// Shared with the recording texts.
constexpr UINT IDS_FS_WRITE_FAILURE = 194;       // "Write failure. Disc may be full."
constexpr UINT IDS_FS_ERROR_OPENING_FILE = 20007;  // "Error opening file: "
constexpr UINT IDS_FS_ERROR_READING_FILE = 20027;  // "Error reading file: "
// Our own: a source name that is a FIFO, socket, folder or device instead of a file.
constexpr UINT IDS_FS_NOT_REGULAR_FILE = 2000901;
constexpr UINT IDS_FS_LEADS_OFF_MEDIUM = 6474100;
// Our own: a source name that no longer leads to the file that was added.
constexpr UINT IDS_FS_SOURCE_REPLACED = 7180000;
// Our own: a source path that resolves through a symbolic link another user may change.
constexpr UINT IDS_FS_THROUGH_OTHERS_LINK = 7180001;
// Our own: the same, naming the link and its owner.
constexpr UINT IDS_FS_THROUGH_USERS_LINK = 1051001;
// Our own: a source file whose size is not the one it had when it was added (it grew or became shorter).
constexpr UINT IDS_FS_SOURCE_CHANGED = 8030000;
constexpr UINT IDS_FS_LAYOUT_REFUSED = 2000902;
constexpr UINT IDS_FS_MORE_VIOLATIONS = 2000903;
constexpr UINT IDS_FS_LAYOUT_TOO_DEEP = 2000904;
constexpr UINT IDS_FS_DEPTH_ADVICE = 2000905;
// Our own: a boot image file that cannot be read when the disc is built.
constexpr UINT IDS_FS_BOOT_IMAGE_MISSING = 2000906;
// Our own, a line of the CD log: files of an earlier session whose Rock Ridge entries go on after their data.
constexpr UINT IDS_FS_CONTINUED_AFTER_DATA = 2000907;
