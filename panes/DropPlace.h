// Where a drop on the track list lands: the row, before / into / after it, and for new tracks the row
// and job position they are inserted at. Plain C++ over the list's rows.
#pragma once

#include <vector>

#include "TrackRows.h"

enum DropPosition : int { DROP_BEFORE = 0, DROP_INTO = 1, DROP_AFTER = 2 };

// Drop target ids: insert at the selected row, add to the selected row's job; others hit-test.
inline constexpr UINT kDropInsertAtSelection = 1003;
inline constexpr UINT kDropIntoSelection = 1002;

struct DropPlace {
  int row = -1;          // -1: after the last row
  DropPosition position = DROP_AFTER;
  int insertRow = 0;     // row new tracks take
  int jobPosition = 1;   // 1-based job list position of a new job
};

// row: the hit row (-1 outside, -2 empty space; the selected row for the two ids above); yInRow and
// rowHeight place the point within the row.
DropPlace ResolveDropPlace(const std::vector<TrackRow>& rows, int row, int yInRow, int rowHeight, UINT targetId,
                           int jobCount);
