// String ids of the spanned set (res/span.*.txt).
#pragma once

#include "wintypes.h"

constexpr UINT IDS_SPAN_TOO_MANY_DISCS = 6170000;
constexpr UINT IDS_SPAN_NOTHING_PLACED = 6170001;
constexpr UINT IDS_SPAN_SPLIT_TITLE = 6170002;
constexpr UINT IDS_SPAN_SPLIT_TEXT = 6170003;
constexpr UINT IDS_SPAN_SPLIT_BUTTON = 6170004;
constexpr UINT IDS_SPAN_REMOVE_BUTTON = 6170005;
constexpr UINT IDS_SPAN_SETTINGS_TITLE = 6170006;
constexpr UINT IDS_SPAN_SETTINGS_USE = 6170007;
constexpr UINT IDS_SPAN_SETTINGS_SPLIT = 6170008;
constexpr UINT IDS_SPAN_SETTINGS_LIMIT = 6170009;
constexpr UINT IDS_SPAN_OFFER = 1093;
// "Please enter an integer between %d and %d.", the number fields' text (res/priority.*.txt).
constexpr UINT IDS_SPAN_LIMIT_RANGE = 1024809;
