// The column widths of a list layout as the settings keep them: "%d" with the column count, then ", %d"
// with each width.
#pragma once

#include <vector>

#include "wintypes.h"

CString FormatColumnLayout(const std::vector<int>& widths);
// The stored widths when the stored count equals count; FALSE (widths untouched) otherwise.
BOOL ParseColumnLayout(const CString& text, int count, std::vector<int>& widths);
