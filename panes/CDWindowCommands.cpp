// The project window's commands, their update rules, the track list's editing commands and the time
// and capacity display.
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDWindow.h"
#include "RecordPaneHost.h"
#include "CPaneCaption.h"
#include "CTessaroView.h"
#include "CTrackListCtrl.h"
#include "DiscCommands.h"
#include "DiscVerifyCommand.h"
#include "DriveAnswers.h"
#include "FirstJobOwnsProject.h"
#include "MainFrame.h"
#include "PaneTextIds.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "WizardServer.h"

void CCDWindow::PostCommand(UINT id) {
  QTimer::singleShot(0, this, [this, id] { OnCommandCode(id, kCodeReenter); });
}

bool CCDWindow::OnCommandCode(UINT id, int code) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  switch (id) {
    case IDC_RECORD:
      if (code != 0 && code != kCodeReenter) return true;
      SetActiveJob(nullptr, 1, 0);
      SetViewState(code == kCodeReenter ? VIEW_RECORD | kViewReenter | kViewForced : DWORD(VIEW_RECORD));
      // Chosen by the user, the record panel is activated once more, also when it already showed: it reads
      // the recorder and the settings again.
      if (code == 0 && viewState_ == VIEW_RECORD)
        if (IRecordPane* pane = RecordPane()) pane->SetActive(TRUE);
      return true;
    case IDC_ARTWORK:
      if (code == 0 && !(buttons_[VIEW_ARTWORK] & BTN_DISABLED)) {
        SetActiveJob(nullptr, 1, 0);
        SetViewState(DWORD(VIEW_ARTWORK));
      }
      return true;
    case IDC_EDITOR:
    case IDC_EDITOR_ITEM:
      if (code == 0) SelectJobOfSelectedTrack();
      return true;
    case IDC_TRACKS:
      if (buttons_[VIEW_TRACKLIST] & BTN_DISABLED) return true;
      if (code == 0 || code == kCodeReenter) {
        SetActiveJob(nullptr, 1, 0);
        SetViewState(code == kCodeReenter ? VIEW_TRACKLIST | kViewReenter : DWORD(VIEW_TRACKLIST));
      }
      return true;
    case IDC_CAPTION_BUTTON:
      // The caption's button shows or hides the source browser; it offers restore while it is hidden.
      if (code == 0)
        if (CTessaroView* view = CTessaroView::GetView()) caption_->SetButtonState(view->ToggleSourceWindow());
      return true;
    case IDC_VIEW_TRACKS_TOGGLE:
    case IDC_VIEW_TRACKS_CHECK:
      if (activeJob_) {
        SetActiveJob(nullptr, 1, 0);
        SetViewState(DWORD(VIEW_TRACKLIST));
      } else {
        SelectJobOfSelectedTrack();
      }
      return true;
    case IDC_NEXT_JOB:
      if (code == kCodeReenter) {
        SetActiveJob(nullptr, 1, 0);
        viewState_ = VIEW_NONE;
      }
      FindNeighbourJob(true, false);
      return true;
    case IDC_PREVIOUS_JOB:
      FindNeighbourJob(false, false);
      return true;
    case IDC_REFRESH:
      if (viewState_ == VIEW_TRACKLIST) FillTrackList(true);
      else if (viewState_ == VIEW_RECORD && recordPane_)
        recordPane_->Refresh(0);  // the recorder and its speeds read again
      else if (viewState_ != VIEW_NONE && activeJob_)
        activeJob_->RefreshDisplay();
      return true;
    case IDC_REFRESH_TIME:
      RefreshTrackState();
      return true;
    case IDC_MOVE_UP:
    case IDC_MOVE_DOWN:
      if (viewState_ == VIEW_TRACKLIST) MoveSelected(id == IDC_MOVE_UP);
      return true;
    case IDC_DELETE:
    case IDC_INSERT:
      // With a job shown, its window edits its own contents.
      if (activeJob_) return SendToShownPane(id), true;
      if (viewState_ != VIEW_TRACKLIST) return true;
      if (id == IDC_DELETE)
        DeleteSelected();
      else if (CanInsertTrack())
        InsertTrack();
      return true;
    case IDC_DOCK_TOOLBAR: {
      CAppSettings& settings = GetAppSettings();
      settings.m_dockEditorToolbar = !settings.m_dockEditorToolbar;
      if (doc) doc->NotifyJobs(4, settings.m_dockEditorToolbar);
      return true;
    }
    case IDC_PROPERTIES:
    case IDC_TRACK_PROPERTIES:
    case IDC_TRACK_PROPERTIES2: {
      if (id == IDC_TRACK_PROPERTIES2 && code != 0) return true;
      // Properties acts on the selected row where the track list shows; the track-properties commands, which
      // their update rule enables in every view, act on it in every view.
      const bool onRow = viewState_ == VIEW_TRACKLIST || id != IDC_PROPERTIES;
      // A shown window with properties of its own (the file-system editor's entries) takes Properties.
      if (activeJob_ && id == IDC_PROPERTIES && SendToShownPane(id))
        return true;
      if (activeJob_)
        ShowActiveJobProperties();
      else if (onRow && !RowRecord(list_->SelectedRow()) && list_->SelectedRow() == 0)
        ShowDiscProperties(true);
      else if (onRow)
        ShowProperties(list_->SelectedRow());
      return true;
    }
    case IDC_DISC_PROPERTIES:
      ShowDiscProperties(false);
      return true;
    case IDC_FILESYSTEM:
      if (code == 0 && GetDataDiscJob()) {
        // The file-system editor is the data-disc job's own window: the job becomes active as any job does,
        // its menu merged into the menu bar.
        SetActiveJob(GetDataDiscJob(), 1, 0);
        if (activeJob_) {
          SetCaptionText(LoadResString(IDS_LABEL_EDITOR));
          SetViewState(DWORD(VIEW_FILESYSTEM));
        } else {
          SetViewState(DWORD(VIEW_TRACKLIST));
        }
      }
      return true;
    case IDC_VERIFY_DISC:
      if (CCDJob* dataDisc = GetDataDiscJob(); dataDisc && HasDiscVerifyCommand()) RunDiscVerifyCommand(*dataDisc);
      return true;
    default:
      break;
  }
  if (id >= kFirstJobContextCommand && id <= kLastJobContextCommand) {
    if (const TrackRow* row = RowRecord(list_->SelectedRow()))
      if (row->job) row->job->DoContextCommand(row->trackInJob, id, 0, 0);
    return true;
  }
  // Everything else goes to what is shown: the record panel, or the window of the job shown.
  switch (viewState_) {
    case VIEW_RECORD:
      return SendToShownPane(id);
    case VIEW_EDITOR:
    case VIEW_ARTWORK:
    case VIEW_FILESYSTEM:
      return activeJob_ ? SendToShownPane(id) : true;
    default:
      return false;
  }
}

bool CCDWindow::SendToShownPane(UINT id, bool* handled) {
  ICommandTarget* target = ShownCommandTarget();
  const bool taken = target && target->OnCommand(id);
  if (handled) *handled = taken;
  return taken;
}

ICommandTarget* CCDWindow::ShownCommandTarget() const {
  if (viewState_ == VIEW_RECORD) return recordPane_;
  QWidget* shown = nullptr;
  if (viewState_ == VIEW_EDITOR || viewState_ == VIEW_ARTWORK || viewState_ == VIEW_FILESYSTEM) {
    if (activeJob_ && activeJob_->m_pWnd && activeJob_->m_pWnd != NoJobWindow()) shown = activeJob_->m_pWnd;
  }
  return dynamic_cast<ICommandTarget*>(shown);
}

bool CCDWindow::OnUpdateCommand(CCmdUI& ui) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  const int selected = list_->SelectedRow();
  const TrackRow* row = nullptr;
  if (selected >= 0 && size_t(selected) < rows_.size() && rows_[size_t(selected)].record) row = &rows_[size_t(selected)];
  auto editorRule = [&] {
    ui.Enable(!activeJob_ && row && (!(row->flags & TF_NOWINDOW) || row->job == GetDataDiscJob()));
  };
  switch (ui.id) {
    case IDC_VIEW_TRACKS_TOGGLE:
      if (activeJob_) {
        ui.SetText(LoadResString(IDS_MENU_TRACK_LIST));
        ui.Enable(true);
      } else {
        ui.SetText(LoadResString(IDS_MENU_TRACK_EDITOR));
        editorRule();
      }
      return true;
    case IDC_VIEW_TRACKS_CHECK:
      ui.Enable(activeJob_ != nullptr);
      ui.SetCheck(activeJob_ == nullptr);
      return true;
    case IDC_EDITOR_ITEM:
      editorRule();
      return true;
    case IDC_MOVE_UP:
      ui.Enable(viewState_ == VIEW_TRACKLIST && TestFlags(CDW_CAN_UP));
      return true;
    case IDC_MOVE_DOWN:
      ui.Enable(viewState_ == VIEW_TRACKLIST && TestFlags(CDW_CAN_DOWN));
      return true;
    case IDC_PROPERTIES:
    case IDC_DELETE:
    case IDC_INSERT:
      if (activeJob_) {
        ui.Enable(false);  // the job's own rule answers once jobs take update requests
        activeJob_->DoCmdUI(&ui);
        return true;
      }
      if (viewState_ != VIEW_TRACKLIST) {
        ui.Enable(false);
      } else if (ui.id == IDC_DELETE) {
        ui.Enable(!list_->SelectedRows().empty() && !FirstJobOwnsProject(doc));
      } else if (ui.id == IDC_PROPERTIES) {
        ui.Enable(row && ((row->flags & TF_HASPROPS) || row->job == GetDataDiscJob()) &&
                  (row->job != GetDataDiscJob() || row->job->m_bHasPropertiesDialog));
      } else {
        ui.Enable(CanInsertTrack());
      }
      return true;
    case IDC_TRACK_PROPERTIES:
    case IDC_TRACK_PROPERTIES2:
      ui.Enable(activeJob_ ? bool(activeJob_->m_bHasPropertiesDialog)
                           : row && (row->flags & TF_HASPROPS));
      return true;
    case 32895:
      ui.Enable(viewState_ != VIEW_RECORD && !FirstJobOwnsProject(doc));
      return true;
    case IDC_RECORD:
    case IDC_ARTWORK:
    case IDC_EDITOR:
    case IDC_TRACKS: {
      const int state = ui.id == IDC_RECORD ? VIEW_RECORD : ui.id == IDC_ARTWORK ? VIEW_ARTWORK
                        : ui.id == IDC_EDITOR ? VIEW_EDITOR : VIEW_TRACKLIST;
      ui.Enable(!(buttons_[state] & BTN_DISABLED));
      ui.SetCheck(buttons_[state] & BTN_CHECKED);
      // The menu item follows the button's label with a key and shortcut of its own.
      if (ui.id == IDC_EDITOR)
        ui.SetText(LoadResString(editorLabel_ == LoadResString(IDS_LABEL_PROPERTIES) ? IDS_MENU_PROPERTIES : IDS_MENU_EDITOR));
      return true;
    }
    case IDC_DISC_PROPERTIES:
      ui.Enable(doc && doc->m_pProjectType && doc->m_pMainTrack &&
                (doc->m_pMainTrack->dwFlags & (TF_MAIN1 | TF_MAIN2)));
      return true;
    case IDC_FILESYSTEM:
      // Out of every menu; its key (Ctrl+D) opens the current data disc's editor, the file system of a
      // plug-in's project included.
      if (ui.fromMenu) ui.Remove();
      else ui.Enable(GetDataDiscJob() != nullptr);
      return true;
    case IDC_NEXT_JOB:
    case IDC_PREVIOUS_JOB: {
      CCDJob* found = FindNeighbourJob(ui.id == IDC_NEXT_JOB, true);
      ui.Enable(found && found != activeJob_);
      return true;
    }
    case IDC_VERIFY_DISC:
      ui.Enable(GetDataDiscJob() && HasDiscVerifyCommand());
      return true;
    case IDC_DOCK_TOOLBAR:
      ui.Enable(true);
      ui.SetCheck(GetAppSettings().m_dockEditorToolbar);
      return true;
    default:
      break;
  }
  if (ui.id >= kFirstJobContextCommand && ui.id <= kLastJobContextCommand) {
    ui.Enable(false);
    if (row && row->job) row->job->DoContextCommand(row->trackInJob, ui.id, 1, reinterpret_cast<LPARAM>(&ui));
    return true;
  }
  // Find and Set as go to the record panel or the job window shown first.
  if (ICommandTarget* target = ShownCommandTarget(); target && target->OnUpdateCommand(ui)) return true;
  if (activeJob_ && activeJob_->DoCmdUI(&ui)) return true;
  return false;
}

void CCDWindow::AskDiscCapacity() {
  // A medium came or went: the gauge takes the size of the disc in the chosen recorder, when that disc
  // can be written at the project's write position. The drive is asked on a worker and the gauge follows
  // when it answered; a change while it is asked asks again after that answer.
  const CAppSettings& settings = GetAppSettings();
  if (settings.m_recorderCount <= 0 || settings.m_recorderIds.empty() || !FindRecorder(settings.m_recorderIds.front()))
    return;
  if (!drive_) drive_ = new DriveAnswers(this);
  if (drive_->Pending() > 0) {
    askCapacityAgain_ = true;
    return;
  }
  drive_->Ask([this, id = settings.m_recorderIds.front(), position = LONG(writePosition_)]() -> DriveAnswers::Answer {
    const LONG capacity = GetRecorderDiscCapacity(id, position);
    return [this, capacity] {
      if (capacity != -1) meterSize_ = DWORD(capacity);
      UpdateTime();
      if (askCapacityAgain_) {
        askCapacityAgain_ = false;
        AskDiscCapacity();
      }
    };
  });
}

bool CCDWindow::AsksDrive() const { return drive_ && drive_->Pending() > 0; }

bool CCDWindow::OnDeviceChange() {
  FirstRecorderDiscChanged();  // whether the recorder can erase is asked again when next needed
  AskDiscCapacity();
  UpdateTime();
  if (viewState_ == VIEW_RECORD) SendToShownPane(IDC_REFRESH);
  return true;
}

void CCDWindow::SelectJobOfSelectedTrack() {
  int selected = list_->SelectedRow();
  const TrackRow* row = RowRecord(selected);
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!row && selected == 0 && doc && doc->m_pProjectType && list_->RowCount() < 2) {
    // The type row of a project without tracks: its first job is made and opened.
    CCDJob* job = CreateJob(doc->m_pProjectType, CMainFrame::GetMainFrame(), jobPane_, 0, 0, TRUE, JOBMODE_NEW);
    if (!job) return;
    job->Notify(5, 1);
    doc->NotifyJobs(7, 1);
    FillTrackList(true, 1);
    for (size_t r = 0; r < rows_.size(); ++r)
      if (rows_[r].record && rows_[r].job == job) {
        selected = int(r);
        break;
      }
    list_->SelectRow(selected);
    list_->scrollToItem(list_->topLevelItem(0));
    row = RowRecord(selected);
  }
  if (!row) {
    if (selected == 0) ShowDiscProperties(true);  // the project type's row
    return;
  }
  CCDJob* job = row->job;
  const bool dataDisc = job == GetDataDiscJob();
  std::vector<ZEB_TRACKINFO> records = ReadJobRecords(job, row->trackOnDisc);
  const size_t index = size_t(row->trackInJob - 1) < records.size() ? size_t(row->trackInJob - 1) : 0;
  const DWORD f = records[index].dwFlags;
  if ((f & TF_NOWINDOW) && (f & TF_HASPROPS) && !dataDisc) {
    ShowProperties(selected);
    return;
  }
  if ((!(f & TF_NOWINDOW) || dataDisc) && job != activeJob_) {
    if (dataDisc)
      SetActiveJob(job, 1, row->trackOnDisc);
    else
      SetActiveJob(job, row->trackInJob, 0);
    if (activeJob_) SetViewState(DWORD(VIEW_EDITOR));
  }
}

void CCDWindow::ShowDiscProperties(bool forced) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc || !doc->m_pProjectType || !doc->m_pMainTrack) return;
  const DWORD f = doc->m_pMainTrack->dwFlags;
  CCDJob* job = doc->m_pMainTrack->pJob;
  if (!job) return;
  if ((f & TF_MAIN1) && (!(f & TF_MAIN2) || forced)) {
    if (job != activeJob_) {
      SetActiveJob(job, doc->m_nMainTrackInJob, doc->m_nMainTrackIndex);
      if (activeJob_) SetViewState(DWORD(VIEW_EDITOR));
    }
    return;
  }
  const int remembered = list_->SelectedRow();
  {
    CWizardDialogReply reply;
    job->DiscPropertiesDialog(0);
  }
  FillTrackList(true);
  if (remembered >= 0) list_->SelectRow(std::min(remembered, list_->RowCount() - 1));
}

namespace {

// What a job's records say of its tracks (mode, length, file, names, flags but their colour), to tell
// whether its properties dialog changed them.
CString TracksOfJob(const std::vector<ZEB_TRACKINFO>& records) {
  CString text;
  for (const ZEB_TRACKINFO& r : records) {
    char head[96];
    std::snprintf(head, sizeof head, "%u %u %u %u %u %u|", unsigned(r.wTrackMode), unsigned(r.wDataMode),
                  unsigned(r.dwLength), unsigned(r.dwFlags & ~DWORD(TF_COLOR_MASK)), unsigned(r.dwPregap),
                  unsigned(r.bSubMode));
    text += head;
    text.append(r.szISRC, strnlen(r.szISRC, sizeof r.szISRC));
    text += '|';
    text.append(r.szSourceFile, strnlen(r.szSourceFile, sizeof r.szSourceFile));
    for (const ZEB_TRACKOPTION* o = r.pOptions; o; o = o->pNext)
      if (o->dwKind == TOK_NAME) text += CString("|") + GetTrackOptionName(o);
    text += '\n';
  }
  return text;
}

}  // namespace

void CCDWindow::ShowJobProperties(CCDJob* job, int record) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc || !doc->MayChangeTrackList()) return;
  const int query = job->m_nFirstTrackNumber;
  const CString before = TracksOfJob(ReadJobRecords(job, query));
  const DWORD changes = doc->m_dwModificationCount;
  {
    CWizardDialogReply reply;
    job->ShowPropertiesDialog(CMainFrame::GetMainFrame(), record);
  }
  // A job that said nothing of its change (a track's file or mode set in its dialog) changed the list too.
  if (doc->m_dwModificationCount == changes && TracksOfJob(ReadJobRecords(job, query)) != before)
    doc->TrackListChanged();
}

void CCDWindow::ShowActiveJobProperties() {
  std::optional<CWizardDialogReply> reply;
  if (activeJob_->m_bHasPropertiesDialog) reply.emplace();
  // Jobs are asked for the properties of a record by its index among their records (lead-in included).
  activeJob_->ShowPropertiesDialog(CMainFrame::GetMainFrame(), trackToActivate_ - 1);
}

void CCDWindow::ShowProperties(int selected) {
  const TrackRow* row = RowRecord(selected);
  if (!row) return;
  if (row->job == GetDataDiscJob()) {
    // Without a properties dialog nothing shows, and a waiting Assistant is not told that one did.
    if (!row->job->m_bHasPropertiesDialog) return;
    CWizardDialogReply reply;
    row->job->ShowPropertiesDialog(CMainFrame::GetMainFrame(), 0);
  } else if (row->flags & TF_HASPROPS) {
    ShowJobProperties(row->job, row->recordInJob);
    FillTrackList(true);
    list_->SelectRow(std::min(selected, list_->RowCount() - 1));
  }
}

void CCDWindow::ReselectKeys(const std::vector<intptr_t>& keys, int focusTableIndex) {
  list_->clearSelection();
  for (size_t r = 0; r < rows_.size(); ++r)
    if (std::find(keys.begin(), keys.end(), rows_[r].key) != keys.end()) list_->SelectRow(int(r), true);
  const int focus = FindRowOfTrack(focusTableIndex);
  if (focus >= 0) {
    list_->setCurrentItem(list_->topLevelItem(focus), 0, QItemSelectionModel::Select);
    list_->scrollToItem(list_->topLevelItem(focus));
  }
}

bool CCDWindow::MoveSelected(bool up) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  std::vector<int> tracks = SelectedJobTracks();
  if (!doc || tracks.empty()) return false;
  std::vector<intptr_t> keys;
  for (int r : list_->SelectedRows())
    if (const TrackRow* row = RowRecord(r)) keys.push_back(row->key);
  tracks.push_back(-1);
  const int first = up ? doc->MoveTracksUp(tracks.data(), FALSE) : doc->MoveTracksDown(tracks.data(), FALSE);
  if (first == -1) return false;
  FillTrackList(true, 1);
  ReselectKeys(keys, first);
  SetFlags(CDW_SWITCHED);
  UpdateToolbarState();
  return true;
}

bool CCDWindow::MoveRowTo(int fromRow, int toRow, bool testOnly) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  const TrackRow* from = RowRecord(fromRow);
  const TrackRow* to = RowRecord(toRow);
  if (!doc || !from || !to) return false;
  std::vector<int> dragged;
  QTreeWidgetItem* fromItem = list_->topLevelItem(fromRow);
  if (fromItem && fromItem->isSelected())
    dragged = SelectedJobTracks();
  else
    dragged.push_back(from->tableIndex);
  const int target = to->tableIndex;
  if (std::find(dragged.begin(), dragged.end(), target) != dragged.end()) return false;
  const intptr_t targetKey = to->key;
  dragged.push_back(-1);
  if (doc->MoveTracks(dragged.data(), target, testOnly ? TRUE : FALSE) == -1) return false;
  if (testOnly) return true;
  FillTrackList(true, 1);
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].key == targetKey) list_->SelectRow(int(r));
  SetFlags(CDW_SWITCHED);
  UpdateToolbarState();
  return true;
}

void CCDWindow::DeleteSelected() {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  std::vector<int> selected = list_->SelectedRows();
  if (!doc || selected.empty() || FirstJobOwnsProject(doc) || !doc->MayChangeTrackList()) return;
  bool asked = false;
  const int oldSelection = list_->SelectedRow();
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const TrackRow* row = RowRecord(*it);
    if (!row) continue;
    if (!asked) {
      if (AppMessageBoxId(IDS_ASK_DELETE_TRACKS, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
      asked = true;
    }
    const bool sharesNeighbour = (RowRecord(*it - 1) && RowRecord(*it - 1)->job == row->job) ||
                                 (RowRecord(*it + 1) && RowRecord(*it + 1)->job == row->job);
    CCDJob* job = row->job;
    if (sharesNeighbour) {
      job->Notify(6, row->trackInJob);
    } else {
      if (job == activeJob_) activeJob_ = nullptr;
      doc->DeleteJob(job);
    }
    // The rows name the table of before the change: read it again before the next row.
    ZEB_TRACKINFO* table = nullptr;
    const int count = doc->GetTracks(&table, FALSE, 0);
    rows_ = BuildTrackRows(*doc, table, count).rows;
  }
  if (!asked) return;
  doc->TrackListChanged();  // a track taken out of its job is as much a change as a job deleted
  doc->NotifyJobs(7, 2);
  FillTrackList(true, 1);
  if (list_->RowCount() > 0) list_->SelectRow(std::clamp(oldSelection, 0, list_->RowCount() - 1));
  UpdateToolbarState();
}

void CCDWindow::UpdateTime() {
  ZEB_TRACKINFO* table = GetTrackTable();
  const int count = GetTrackTableCount();
  TRACKSIZE size{};
  size.dwSize = sizeof size;
  size.pTable = table;
  size.dwFlags = GetAppSettings().m_dao ? 0x80 : 0;
  size.nDisc = -1;
  size.nFirst = 0;
  size.nEnd = table ? count : 0;
  if (table && count > 0) CalcTrackRunSize(&size);
  CString text;
  if (size.qwBlocks || size.qwBytes) {
    CString time;
    FormatBlockTime(time, DWORD(size.qwBlocks), TRUE);
    text = FormatPercentS(LoadResString(IDS_STATUS_TIME), {size.bUnknownLength ? "~" : "", time});
  } else {
    text = LoadResString(IDS_STATUS_TIME_UNKNOWN);
  }
  CMainFrame* frame = CMainFrame::GetMainFrame();
  if (!frame) return;
  // The frame writes size and time into its time pane (pane 3 holds the capacity light); a time that is
  // not final or unknown replaces that text.
  if (size.nDiscs < 2)
    frame->SetDiscUsage(long(writePosition_ + size.qwBlocks), long(meterSize_));
  else
    frame->ShowDiscStatus(size);
  if (size.nDiscs < 2 && (size.bUnknownLength || !(size.qwBlocks || size.qwBytes)))
    ZEB_UpdateStatusText(0x20001, text.c_str());
}
