// Insert Track.
#include <algorithm>

#include "CCDWindow.h"
#include "CInsertTrackDlg.h"
#include "CTrackListCtrl.h"
#include "MainFrame.h"
#include "NewTrackTypes.h"
#include "ProjectTypes.h"
#include "TessaroDoc.h"

// Finds where a new track may go beside the selected row's job and inserts it there.
// InsertPlacesAt gives two places, index 0 in front of the job and 1 behind it, each a track table
// position with its matching job index. CanInsertTrack tries the project types at both, while
// InsertTrack lets the dialog pick type and side. With no row selected, both use row 0.
CCDWindow::InsertPlaces CCDWindow::InsertPlacesAt(int row) const {
  InsertPlaces places;
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  const TrackRow* hit = RowRecord(row);
  if (!doc || !hit || !hit->job) return places;
  // A job's tracks stay together: a new track goes in front of its first record or behind its last.
  ZEB_TRACKINFO* table = GetTrackTable();
  const int count = GetTrackTableCount();
  int first = -1, last = -1;
  for (int i = 0; table && i < count; ++i)
    if (table[i].pJob == hit->job) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return places;
  places.position[0] = first;
  // Records 3 to 5 give positions 3 and 6.
  places.position[1] = last + 1;
  const std::vector<CCDJob*>& jobs = doc->Jobs();
  const int index = int(std::find(jobs.begin(), jobs.end(), hit->job) - jobs.begin());
  places.jobIndex[0] = index;
  places.jobIndex[1] = index + 1;
  return places;
}

bool CCDWindow::CanInsertTrack() {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc) return false;
  const InsertPlaces places = InsertPlacesAt(std::max(0, list_->SelectedRow()));
  // One type that fits on either side is enough; no payload is involved.
  for (ZEB_PLUGINFO* type = GetProjectTypeList(); type; type = type->pNext)
    for (int position : places.position)
      if (TypeFitsAt(*doc, type, position, nullptr, false)) return true;
  return false;
}

void CCDWindow::InsertTrack() {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc) return;
  const int row = std::max(0, list_->SelectedRow());
  const InsertPlaces places = InsertPlacesAt(row);
  CInsertTrackDlg dialog(*doc, places.position[0], places.position[1], this);
  dialog.m_nSide = 1;
  if (dialog.DoModal() != IDOK || !dialog.m_pResult) return;
  // Any side but 0 counts as behind, which keeps the index within the two places.
  const int side = dialog.m_nSide == 0 ? 0 : 1;
  CCDJob* job = CreateJob(dialog.m_pResult, CMainFrame::GetMainFrame(), jobPane_, places.jobIndex[side],
                          places.position[side], TRUE, JOBMODE_INSERT);
  // The refill must precede the search below, since rows_ lists the new job's tracks only
  // afterwards.
  FillTrackList(true);
  if (!job) return;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].record && rows_[r].job == job) {
      list_->SelectRow(int(r));
      list_->scrollToItem(list_->topLevelItem(int(r)));
      break;
    }
}
