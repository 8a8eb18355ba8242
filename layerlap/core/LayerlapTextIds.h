// String ids of layerlap (layerlap/res/layerlap.*.txt).
#pragma once

#include "wintypes.h"

// Gives the numbers by which layerlap code asks for its texts, as RefuseRestoreTarget does through
// LoadResString. Each value is written out, so adding or moving a line changes no other id; a
// changed value must be changed in the text resources too.
constexpr UINT IDS_LL_ABOUT = 101;
constexpr UINT IDS_LL_IS_CDROM = 102;
constexpr UINT IDS_LL_CANNOT_STORE = 103;
constexpr UINT IDS_LL_RAM_DEVICE = 104;
constexpr UINT IDS_LL_NO_SPACE = 105;
constexpr UINT IDS_LL_COPY_ABORTED = 106;
constexpr UINT IDS_LL_INSERT_DISC = 107;
constexpr UINT IDS_LL_COPY_STATUS = 108;
constexpr UINT IDS_LL_SCANNING = 109;
constexpr UINT IDS_LL_PROGRESS_MB = 1007;
constexpr UINT IDS_LL_TIP_CANCEL = 1009;
constexpr UINT IDS_LL_TIP_CURRENT = 1010;
constexpr UINT IDS_LL_TIP_OVERALL = 1013;
constexpr UINT IDS_LL_TIP_FILES = 1014;
constexpr UINT IDS_LL_TIP_MINIMIZE = 1015;
constexpr UINT IDS_LL_TIP_CLOSE = 1016;
constexpr UINT IDS_LL_TIP_STATUS = 1017;
constexpr UINT IDS_LL_TIP_RESTORE = 1018;
constexpr UINT IDS_LL_CHOOSE = 1019;
constexpr UINT IDS_LL_ASK_CANCEL = 1020;
constexpr UINT IDS_LL_NO_FILES = 1021;
constexpr UINT IDS_LL_TIP_LOGO = 1022;
constexpr UINT IDS_LL_COMPLETE = 1024;
constexpr UINT IDS_LL_HOMEPAGE = 1025;
constexpr UINT IDS_LL_NO_TEMP_SPACE = 1026;
constexpr UINT IDS_LL_TOO_LARGE = 1027;
constexpr UINT IDS_LL_ERROR_CAPTION = 6170100;
constexpr UINT IDS_LL_ABOUT_TITLE = 6170101;
constexpr UINT IDS_LL_VERSION = 6170102;
// RefuseRestoreTarget puts the destination path in place of the first "%s" of this text and
// returns a text without one as it is.
constexpr UINT IDS_LL_NOT_A_FILE = 6170103;
