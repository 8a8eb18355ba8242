// String-table ids of the HFS hybrid part of the data-disc job (res/hfs.*.txt).
#pragma once

#include "wintypes.h"

constexpr UINT IDS_HFS_REPLACE_VOLUME = 642;
constexpr UINT IDS_HFS_READ_ERROR = 644;
constexpr UINT IDS_HFS_COPYING = 645;
constexpr UINT IDS_HFS_ADDING = 646;
constexpr UINT IDS_HFS_PREPARE_ERROR = 651;
constexpr UINT IDS_HFS_WRITE_ERROR = 437;  // "Error writing to "
