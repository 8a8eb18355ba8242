// Drop feedback and drops on the project window.
#include <algorithm>

#include "CCDWindow.h"
#include "CTrackListCtrl.h"
#include "DropPlace.h"
#include "TessaroDoc.h"

namespace {

bool FirstJobDecides(CTessaroDoc* doc) {
  if (!doc || doc->Jobs().empty()) return false;
  const WORD code = doc->Jobs().front()->m_wTypeCode;
  return code == 9 || code == 20 || code == 23 || code == 26;
}

}  // namespace

BOOL CCDWindow::DragOver(void* payload, int x, int y, DWORD keys, UINT targetId) {
  return DropRoutine(payload, x, y, keys, targetId, false);
}

BOOL CCDWindow::Drop(void* payload, int x, int y, DWORD keys, UINT targetId) {
  const BOOL taken = DropRoutine(payload, x, y, keys, targetId, true);
  lastDropTarget_ = -1;
  return taken;
}

void CCDWindow::DragLeave() {
  if (activeJob_) activeJob_->DragCancel();
  lastDropTarget_ = -1;
}

BOOL CCDWindow::DropRoutine(void* payload, int x, int y, DWORD keys, UINT targetId, bool drop) {
  if (activeJob_)
    return drop ? activeJob_->DragDrop(payload, x, y, keys, targetId)
                : activeJob_->DragQuery(payload, x, y, keys, targetId);
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc) return 0;
  if (viewState_ != VIEW_ARTWORK && FirstJobDecides(doc)) {
    CCDJob* first = doc->Jobs().front();
    if (!drop) return first->DragQuery(payload, x, y, keys, targetId);
    const BOOL taken = first->DragDrop(payload, x, y, keys, targetId);
    if (taken) FillTrackList(viewState_ == VIEW_TRACKLIST);
    return taken;
  }
  if (viewState_ != VIEW_TRACKLIST) return 0;
  int row = list_->SelectedRow();
  int yInRow = 0, rowHeight = 0;
  if (targetId != kDropIntoSelection && targetId != kDropInsertAtSelection) {
    const QPoint local = list_->viewport()->mapFromGlobal(QPoint(x, y));
    QTreeWidgetItem* item = list_->viewport()->rect().contains(local) ? list_->itemAt(local) : nullptr;
    row = item ? list_->indexOfTopLevelItem(item) : list_->viewport()->rect().contains(local) ? -2 : -1;
    if (item) {
      const QRect rect = list_->visualItemRect(item);
      yInRow = local.y() - rect.top();
      rowHeight = rect.height();
    }
  }
  const DropPlace place = ResolveDropPlace(rows_, row, yInRow, rowHeight, targetId, int(doc->Jobs().size()));
  const long target = (long(place.row) << 2) | place.position;
  if (!drop && target == lastDropTarget_) return lastDropResult_;
  lastDropTarget_ = target;
  BOOL answer = 0;
  if (place.position == DROP_INTO && place.row >= 0) {
    const TrackRow& hit = rows_[size_t(place.row)];
    if (!drop) {
      answer = hit.job->DragQuery(payload, x, y, keys, hit.trackInJob);
    } else if ((answer = hit.job->DragDrop(payload, x, y, keys, hit.trackInJob))) {
      FillTrackList(true);
      list_->SelectRow(std::min(place.row, list_->RowCount() - 1));
    }
  }
  // New tracks from the payload wait for the payload's item kinds: nothing is taken there yet.
  lastDropResult_ = answer;
  return answer;
}
