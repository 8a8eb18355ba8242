#include "DropPlace.h"

DropPlace ResolveDropPlace(const std::vector<TrackRow>& rows, int row, int yInRow, int rowHeight, UINT targetId,
                           int jobCount) {
  const int count = int(rows.size());
  // The type row stands for the first track, or for the end of an empty project.
  if (row >= 0 && row < count && !rows[size_t(row)].record) row = count < 2 ? -2 : 1;
  DropPlace place;
  if (row < 0 || row >= count) {
    place.row = -1;
    place.position = DROP_AFTER;
    place.insertRow = count;
    place.jobPosition = jobCount + 1;
    return place;
  }
  place.row = row;
  if (targetId == kDropIntoSelection) {
    place.position = DROP_INTO;
  } else if (targetId == kDropInsertAtSelection) {
    place.position = DROP_AFTER;
  } else {
    const int third = rowHeight > 0 ? rowHeight / 3 : 0;
    place.position = yInRow < third ? DROP_BEFORE : yInRow < rowHeight - third ? DROP_INTO : DROP_AFTER;
  }
  const TrackRow& hit = rows[size_t(row)];
  if (place.position == DROP_BEFORE) {
    place.insertRow = row;
    place.jobPosition = hit.jobNumber;
  } else {
    int next = row + 1;
    while (next < count && rows[size_t(next)].job == hit.job) ++next;
    place.insertRow = next;
    place.jobPosition = hit.jobNumber + 1;
  }
  return place;
}
