// Drop feedback and drops on the project window.
#include <QApplication>
#include <algorithm>
#include <strings.h>

#include "CCDWindow.h"
#include "CSelectTrackTypeDlg.h"
#include "CTrackListCtrl.h"
#include "DragInfo.h"
#include "DropPlace.h"
#include "FirstJobOwnsProject.h"
#include "IconRegistry.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "PaneTextIds.h"
#include "ResStrings.h"
#include "NewTrackTypes.h"
#include "PlugMgr.h"
#include "TessaroDoc.h"

namespace {

// Room for the types a drop offers.
constexpr size_t kMaxCandidates = 20;
constexpr WORD kTrackImageTypeCode = 6;

// The last InsertDroppedTracks found no type that takes its first item (windows' thread only).
bool g_noTypeTook = false;

// A track image project: the files dropped on its track list that become no track are named with why,
// rather than refused without a word.
bool ExplainsRefusedFiles(const CTessaroDoc& doc, const std::vector<CDragInfo*>& payloads) {
  return doc.m_pProjectType && doc.m_pProjectType->wTypeCode == kTrackImageTypeCode && !payloads.empty() &&
         payloads.front() && payloads.front()->Kind() == DRAG_KIND_FILES && payloads.front()->Remaining() > 0;
}

void ExplainRefusedFiles(const std::vector<CDragInfo*>& payloads) {
  WIN32_FIND_DATA record;
  CString name;
  if (payloads.front()->GetFile(record, 0)) {
    name = record.cFileName;
    if (name.empty() || name[0] != '/') {
      name = CString(payloads.front()->Origin() ? payloads.front()->Origin() : "") + "/" + name;
    }
  }
  GetMessageService().Show(
      {FormatMessageText(LoadResString(IDS_TRACK_IMAGE_DROP_REFUSED), {name}), "", MB_OK | MB_ICONINFORMATION});
}

// The wait cursor for as long as it lives.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

BOOL CCDWindow::DragOver(CDragInfo* payload, int x, int y, DWORD keys, UINT targetId) {
  return DragOver(std::vector<CDragInfo*>{payload}, x, y, keys, targetId);
}

BOOL CCDWindow::Drop(CDragInfo* payload, int x, int y, DWORD keys, UINT targetId) {
  return Drop(std::vector<CDragInfo*>{payload}, x, y, keys, targetId);
}

BOOL CCDWindow::DragOver(const std::vector<CDragInfo*>& payloads, int x, int y, DWORD keys, UINT targetId) {
  return DropRoutine(payloads, x, y, keys, targetId, false);
}

BOOL CCDWindow::Drop(const std::vector<CDragInfo*>& payloads, int x, int y, DWORD keys, UINT targetId) {
  list_->SetInsertMark(QRect());
  const BOOL taken = DropRoutine(payloads, x, y, keys, targetId, true);
  lastDropTarget_ = -1;
  return taken;
}

void CCDWindow::DragLeave() {
  if (activeJob_) activeJob_->DragCancel();
  list_->SetInsertMark(QRect());
  lastDropTarget_ = -1;
}

BOOL CCDWindow::CanInsert(CDragInfo* payload) {
  lastDropTarget_ = -1;  // an answer kept for another payload is no answer for this one
  const BOOL taken = DragOver(payload, -1, -1, 0, kDropInsertAtSelection) ||
                     DragOver(payload, -1, -1, 0, kDropIntoSelection);
  DragLeave();  // no mark stays, in the list or in the job asked
  return taken;
}

void CCDWindow::ShowInsertMark(const DropPlace& place) {
  const QRect area = list_->viewport()->rect();
  QRect row;
  DropPosition position = place.position;
  if (place.row >= 0 && place.row < list_->RowCount()) {
    row = list_->visualItemRect(list_->topLevelItem(place.row));
  } else if (list_->RowCount() > 0) {
    row = list_->visualItemRect(list_->topLevelItem(list_->RowCount() - 1));
    position = DROP_AFTER;
  } else {
    row = QRect(area.left(), area.top() - 6, area.width(), 6);  // an empty list: a band at its top
    position = DROP_AFTER;
  }
  const int third = std::max(1, row.height() / 3);
  QRect band(area.left(), row.top(), area.width(), row.height());
  if (position == DROP_BEFORE) band = QRect(area.left(), row.top() - third, area.width(), 2 * third);
  if (position == DROP_AFTER) band = QRect(area.left(), row.bottom() + 1 - third, area.width(), 2 * third);
  list_->SetInsertMark(band.intersected(area));
}

int CCDWindow::InsertTablePosition(int insertRow) const {
  const int count = GetTrackTableCount();
  ZEB_TRACKINFO* table = GetTrackTable();
  int position = count;
  if (insertRow >= 0 && size_t(insertRow) < rows_.size() && rows_[size_t(insertRow)].record)
    position = rows_[size_t(insertRow)].tableIndex;
  // A lead-in record belongs in front of its job's first track: new tracks go before it.
  if (table && position > 0 && position < count && (table[position - 1].dwFlags & TF_LEADIN) &&
      table[position - 1].pJob == table[position].pJob)
    --position;
  return std::min(position, count);
}

bool CCDWindow::AnyTypeTakes(CDragInfo* payload, int position) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc || !payload) return false;
  for (ZEB_PLUGINFO* type : TypesToTry(*doc))
    if (TypeFitsAt(*doc, type, position, payload, false)) return true;
  return false;
}

BOOL CCDWindow::DropRoutine(const std::vector<CDragInfo*>& payloads, int x, int y, DWORD keys, UINT targetId,
                            bool drop) {
  if (payloads.empty()) return 0;
  // One job asked about every payload, or given each in turn until one is refused; taken counts those it took.
  size_t taken = 0;
  const auto toJob = [&](CCDJob* job, UINT id) {
    for (taken = 0; taken < payloads.size(); ++taken) {
      CDragInfo* payload = payloads[taken];
      if (!(drop ? job->DragDrop(payload, x, y, keys, id) : job->DragQuery(payload, x, y, keys, id))) return BOOL(0);
    }
    return BOOL(1);
  };
  if (activeJob_) return toJob(activeJob_, targetId);
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc || doc->IsBeingWritten()) return 0;  // the write under way keeps the tracks it was asked for
  if (viewState_ != VIEW_ARTWORK && FirstJobOwnsProject(doc)) {
    CCDJob* first = doc->Jobs().front();
    if (!drop) return toJob(first, targetId);
    const BOOL all = toJob(first, targetId);
    FillTrackList(viewState_ == VIEW_TRACKLIST);
    return all;
  }
  if (viewState_ != VIEW_TRACKLIST && !(viewState_ == VIEW_ARTWORK && FirstJobOwnsProject(doc))) return 0;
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
  DropPlace place = ResolveDropPlace(rows_, row, yInRow, rowHeight, targetId, int(doc->Jobs().size()));
  const long target = (long(place.row) << 2) | place.position;
  if (!drop && target == lastDropTarget_) return lastDropResult_;
  if (target != lastDropTarget_) list_->SetInsertMark(QRect());
  lastDropTarget_ = target;
  BOOL answer = 0;
  if (place.position == DROP_INTO && place.row >= 0) {
    const TrackRow& hit = rows_[size_t(place.row)];
    CCDJob* job = hit.job;
    const bool explains = targetId == 0 && ExplainsRefusedFiles(*doc, payloads);
    if (!drop) {
      answer = toJob(job, hit.trackInJob);
      if (!answer && explains) {
        lastDropResult_ = TRUE;  // taken to say why the track takes nothing; no insert mark
        return TRUE;
      }
    } else {
      // A track of a track image project takes what F7 gives it: the files its job accepts.
      const bool asked = (targetId != kDropIntoSelection && !explains) ||
                         job->DragQuery(payloads.front(), x, y, keys, hit.trackInJob);
      if (!asked && explains) {
        ExplainRefusedFiles(payloads);
      } else if (asked && (answer = toJob(job, hit.trackInJob))) {
        FillTrackList(true);
        list_->SelectRow(std::min(place.row, list_->RowCount() - 1));
      } else if (targetId == kDropIntoSelection) {
        // The selected row's job refused: the payloads it did not take become new tracks before it.
        if (taken > 0) FillTrackList(true);
        place = ResolveDropPlace(rows_, place.row, 0, 3, 0, int(doc->Jobs().size()));
        answer = InsertDroppedTracks(std::vector<CDragInfo*>(payloads.begin() + std::ptrdiff_t(taken), payloads.end()),
                                     x, y, keys, place);
      } else if (asked) {
        FillTrackList(true);  // payloads before the refused one were taken
      }
    }
  } else if (drop) {
    g_noTypeTook = false;
    answer = InsertDroppedTracks(payloads, x, y, keys, place);
    if (!answer && g_noTypeTook && targetId == 0 && ExplainsRefusedFiles(*doc, payloads)) ExplainRefusedFiles(payloads);
  } else {
    const int position = InsertTablePosition(place.insertRow);
    answer = std::all_of(payloads.begin(), payloads.end(), [&](CDragInfo* p) { return AnyTypeTakes(p, position); });
    if (!answer && targetId == 0 && ExplainsRefusedFiles(*doc, payloads)) {
      lastDropResult_ = TRUE;  // taken to say why nothing becomes a track; no insert mark
      return TRUE;
    }
  }
  lastDropResult_ = answer;
  if (!drop && answer) ShowInsertMark(place);
  return answer;
}

BOOL CCDWindow::InsertDroppedTracks(const std::vector<CDragInfo*>& payloads, int x, int y, DWORD keys,
                                    const DropPlace& place) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc || payloads.empty()) return 0;
  WaitCursor wait;
  int position = InsertTablePosition(place.insertRow);
  int jobPosition = place.jobPosition;
  ZEB_PLUGINFO* chosen = nullptr;
  BOOL result = 0;
  bool created = false;
  int lastPosition = -1;
  const bool projectWithoutJobs = doc->m_pProjectType && doc->Jobs().empty();
  CCDJob* allInOne = nullptr;  // the job of a type that takes all items, made for an earlier payload
  for (CDragInfo* payload : payloads) {
    if (!payload) break;
    if (allInOne) {
      result = allInOne->DragDrop(payload, x, y, keys, 1);
      if (!result) break;
      continue;
    }
    result = 0;
    while (payload->Remaining() > 0) {
      std::vector<ZEB_PLUGINFO*> candidates;
      ZEB_PLUGINFO* early = nullptr;
      int preset = 0;
      ZEB_TRACKINFO* table = GetTrackTable();
      const int count = GetTrackTableCount();
      const CCDJob* jobThere = table && position < count ? table[position].pJob : nullptr;
      for (ZEB_PLUGINFO* type : TypesToTry(*doc)) {
        if (candidates.size() >= kMaxCandidates) break;
        if (!TypeFitsAt(*doc, type, position, payload, false)) continue;
        if (jobThere && strcasecmp(jobThere->GetTypeId().c_str(), type->szTypeId) == 0) preset = int(candidates.size());
        candidates.push_back(type);
        if (type == doc->m_pLastDropType ||
            (doc->m_pProjectType && type->wTypeCode == doc->m_pProjectType->wTypeCode)) {
          early = type;
          break;
        }
      }
      if (candidates.empty()) {
        g_noTypeTook = !created;
        break;
      }
      if (early) {
        chosen = early;
      } else if (chosen) {
        // Later items keep the type chosen for the first one, where it still fits.
        if (std::find(candidates.begin(), candidates.end(), chosen) == candidates.end()) break;
      } else {
        if (projectWithoutJobs) break;
        chosen = candidates.front();
        if (candidates.size() > 1) {
          CSelectTrackTypeDlg dialog(this);
          for (ZEB_PLUGINFO* type : candidates)
            dialog.m_rows.push_back({type->szDisplayName, IconRegistry::Get().TypeIcon(GetProjectTypeImage(type))});
          dialog.m_nRow = preset;
          if (dialog.DoModal() != IDOK || dialog.m_nRow < 0 || size_t(dialog.m_nRow) >= candidates.size()) break;
          chosen = candidates[size_t(dialog.m_nRow)];
        }
      }
      CCDJob* job = CreateJob(chosen, CMainFrame::GetMainFrame(), jobPane_, jobPosition - 1, position, TRUE,
                              JOBMODE_DROP);
      bool took = false;
      if (job) {
        result = job->DragDrop(payload, x, y, keys, 1);
        took = result != 0;
        if (took) {
          doc->m_pLastDropType = chosen;
          created = true;
        } else {
          doc->DeleteJob(job);
          job = nullptr;
        }
      }
      ZEB_TRACKINFO* reread = nullptr;
      const int total = doc->GetTracks(&reread, FALSE, 0);
      if (job)
        for (int i = 0; i < total; ++i)
          if (reread[i].pJob == job) lastPosition = i;
      if (took && (chosen->dwDropMask & DROPMASK_ALL_IN_ONE_JOB)) allInOne = job;
      if (!took || allInOne) break;
      payload->Skip(1);
      position = lastPosition + 1;
      ++jobPosition;
    }
    if (!result) break;  // refused or cancelled: the later payloads stay out
  }
  doc->NotifyJobs(7, 1);
  FillTrackList(true, 1);
  if (created && lastPosition >= 0) {
    const int row = FindRowOfTrack(lastPosition);
    if (row >= 0) list_->SelectRow(row);
  }
  return result;
}
