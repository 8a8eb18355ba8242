// String-table ids of the data-disc texts (res/*.txt of this folder).
#pragma once

#include "wintypes.h"

constexpr UINT kIdsInternalError = 462;
constexpr UINT kIdsViolationBase = 1000;  // violation code - 9000: 1001 … 1007
constexpr UINT kIdsBlockMismatch = 2000001;
constexpr UINT kIdsFileReadError = 2000002;
