/*
 * Runs a pane that shows the track list, a job's own window, the record panel or a message, one
 * page of a stack at a time. SetViewState picks the page, SetActiveJob picks the job that edits,
 * and FillTrackList rebuilds rows_ from the document's track table. UpdateToolbarState derives the
 * button words from view, selection and active job and copies them to the toolbar. Jobs may go
 * away while the window lives, so a hook calls ForgetJob to clear the pointers kept here. The
 * constructor registers that hook and the host callbacks, and the destructor takes them back.
 */
#include "CCDWindow.h"
#include "QtText.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "AppSettings.h"
#include "CPaneCaption.h"
#include "CSourceBrowserWnd.h"
#include "CTrackListCtrl.h"
#include "CommandIcons.h"
#include "DocumentWriteCommands.h"
#include "HostCallbacks.h"
#include "IconRegistry.h"
#include "PlugMgr.h"
#include "MainFrame.h"
#include "PaneTextIds.h"
#include "RecordPaneHost.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TypeIconArt.h"

namespace {

CCDWindow* g_window = nullptr;


// A job may carry NoJobWindow() in place of null, so a null test alone would let it be shown or
// focused.
bool IsRealWindow(CWnd* window) { return window && window != NoJobWindow(); }

}  // namespace

// Maps a job or project type code to the Editor button's image. Codes can share one: 2, 10, 15 and
// 19 give 0, while an unlisted code such as 4 gives kNoTypeImage.
int EditorImageOfType(int code) {
  switch (code) {
    case 2: case 10: case 15: case 19: return 0;
    case 1: case 22: return 1;
    case 12: return 2;
    case 7: case 8: return 3;
    case 17: return 4;
    case 21: return 5;
    case 5: case 11: case 18: case 25: return 6;
    case 24: case 27: return 7;
    case 3: return 8;
    case 9: case 20: case 23: case 26: return 9;
    default: return kNoTypeImage;
  }
}

// Stacks caption, optional toolbar and pages from top to bottom. BuildToolbar appends to the
// layout, so it has to run before the page stack is added.
CCDWindow::CCDWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("CDWindow");
  g_window = this;
  editorLabel_ = LoadResString(IDS_LABEL_EDITOR);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  caption_ = new CPaneCaption(IDC_CAPTION_BUTTON, this);
  caption_->setObjectName("CDCaption");
  caption_->setFixedHeight(caption_->sizeHint().height());
  layout->addWidget(caption_);
  if (GetAppSettings().m_destButtons) BuildToolbar();

  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);
  list_ = new CTrackListCtrl(stack_);
  // The job pane lays every job window, and the record container, over its whole client area.
  jobPane_ = new CPaneWnd(stack_);
  jobPane_->setObjectName("JobPane");
  jobPane_->panes[0] = jobPane_;
  recordContainer_ = new CPaneWnd(jobPane_);
  recordContainer_->setObjectName("RecordContainer");
  recordContainer_->owner = this;
  recordContainer_->eraseBackground = true;
  recordContainer_->skinIndex = 0;
  recordContainer_->scroll = true;
  recordContainer_->hide();
  placeholder_ = new QLabel(stack_);
  placeholder_->setObjectName("Placeholder");
  placeholder_->setTextFormat(Qt::PlainText);
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  // Has to be the first page added, because SetViewState shows it by index 0 for states without a
  // page of their own.
  stack_->addWidget(new QWidget(stack_));  // state 0: nothing shown
  stack_->addWidget(list_);
  stack_->addWidget(jobPane_);
  stack_->addWidget(placeholder_);

  connect(list_, &CTrackListCtrl::OpenRequested, this, [this] { SelectJobOfSelectedTrack(); });
  connect(list_, &CTrackListCtrl::SelectionMoved, this, [this] {
    if (viewState_ == VIEW_TRACKLIST) UpdateToolbarState();
  });
  // MoveRowTo gets true while the row hovers, and its result decides whether the spot is accepted;
  // the drop below passes false.
  connect(list_, &CTrackListCtrl::RowDragOver, this,
          [this](int from, int to, bool* accept) { *accept = MoveRowTo(from, to, true); });
  connect(list_, &CTrackListCtrl::ContextRequested, this, [this](int row, QPoint pos) {
    if (QMenu* menu = BuildContextMenu(row, this)) {
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(pos);
    }
  });
  connect(list_, &CTrackListCtrl::RowDragged, this, [this](int from, int to) { MoveRowTo(from, to, false); });

  SetJobGoneHook([this](CCDJob* job) { ForgetJob(job); });
  HostServices& services = GetHostServices();
  services.setInfoText = [this](const char* text) { SetCaptionText(text ? text : ""); };
  services.refreshTrackList = [this] { RefreshTrackState(); };
  services.getTrackItemState = [this](int disc, int track, int query, DWORD mask) {
    return GetTrackItemState(disc, track, query, mask);
  };
}

// Lets go of the active job and its menu, then clears the callbacks that captured this. The
// router's slot and g_window are reset if they still name this window, so a newer window's
// registration stays.
CCDWindow::~CCDWindow() {
  if (activeJob_) activeJob_->Deactivate();
  activeJob_ = nullptr;
  MergeJobMenu(nullptr);
  list_->SaveColumnWidths();
  SetJobGoneHook(nullptr);
  HostServices& services = GetHostServices();
  services.setInfoText = nullptr;
  services.refreshTrackList = nullptr;
  services.getTrackItemState = nullptr;
  if (GetCommandRouter().Pane(RoutePane::CD) == this) GetCommandRouter().SetPane(RoutePane::CD, nullptr);
  if (g_window == this) g_window = nullptr;
}

CCDWindow* CCDWindow::Get() { return g_window; }

// Created on first use. A null result is not remembered, so the next call tries again.
IRecordPane* CCDWindow::RecordPane() {
  if (!recordPane_) {
    // In the record container, which scrolls and centres it when the pane is smaller than the panel.
    recordPane_ = MakeRecordPane(recordContainer_);
  }
  return recordPane_;
}

// Fills actions_ by view state. UpdateToolbarState uses the entries from VIEW_TRACKLIST to
// VIEW_RECORD without a null test, so each state in that range needs a button here.
void CCDWindow::BuildToolbar() {
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName("EditorToolbar");
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The Editor button's image follows the selected job's type (UpdateToolbarState).
  const struct {
    int state;
    UINT id;
    UINT label;
    QIcon icon;
  } buttons[] = {{VIEW_TRACKLIST, IDC_TRACKS, IDS_LABEL_TRACKS, QIcon::fromTheme("view-list-details")},
                 {VIEW_EDITOR, IDC_EDITOR, IDS_LABEL_EDITOR, EditorButtonIcon(editorImage_)},
                 {VIEW_ARTWORK, IDC_ARTWORK, IDS_LABEL_ARTWORK, QIcon::fromTheme("image-x-generic")},
                 {VIEW_RECORD, IDC_RECORD, IDS_LABEL_RECORD, CommandIcon(ID_MAKE_DISC)}};
  for (const auto& b : buttons) {
    QAction* action = toolbar_->addAction(b.icon, Res(b.label));
    action->setCheckable(true);
    action->setData(b.id);
    const UINT id = b.id;
    connect(action, &QAction::triggered, this, [this, id] {
      OnCommandCode(id, 0);
      // A checkable action flips its own mark when clicked, even if the view change is refused, so
      // the marks are set again from buttons_.
      UpdateToolbarState();
    });
    actions_[b.state] = action;
  }
  layout()->addWidget(toolbar_);
}

// Returns whether a bit of mask was already set, which lets UpdateToolbarState test and take
// CDW_UPDATING in one call.
bool CCDWindow::SetFlags(DWORD mask) {
  bool was = (flags_ & mask) != 0;
  flags_ |= mask;
  return was;
}

bool CCDWindow::ClearFlags(DWORD mask) {
  bool was = (flags_ & mask) != 0;
  flags_ &= ~mask;
  return was;
}

CString CCDWindow::CaptionText() const { return caption_->Text().toStdString(); }

void CCDWindow::SetCaptionText(const CString& text) { caption_->SetText(QString::fromStdString(text)); }

void CCDWindow::SetCaptionIcon(CCDJob* job) {
  ZEB_PLUGINFO* type = job ? job->GetTypeDescriptor() : nullptr;
  const int image = type ? GetProjectTypeImage(type) : -1;
  caption_->SetIcon(image >= 0 ? IconRegistry::Get().TypeIcon(image) : QIcon(), image, true);
}

// The label keeps its last text while another page shows, so that text is returned only while the
// label is the current page.
CString CCDWindow::PlaceholderText() const {
  return stack_->currentWidget() == placeholder_ ? placeholder_->text().toStdString() : CString();
}

void CCDWindow::ShowPage(QWidget* page) { stack_->setCurrentWidget(page); }

// Makes the job's window the one visible child of jobPane_, which also hides the record container.
// A null job, or one without a real window, gets the placeholder page.
void CCDWindow::ShowJobWindow(CCDJob* job) {
  CWnd* window = job ? job->m_pWnd : nullptr;
  if (!IsRealWindow(window)) {
    placeholder_->setText(Res(viewState_ == VIEW_ARTWORK ? IDS_NO_ARTWORK : IDS_FILESYS_EDITOR_MISSING));
    ShowPage(placeholder_);
    return;
  }
  for (QObject* child : jobPane_->children())
    if (auto* w = qobject_cast<QWidget*>(child)) w->setVisible(w == window);
  window->setGeometry(jobPane_->rect());
  ShowPage(jobPane_);
}

bool CCDWindow::event(QEvent* event) {
  // Commands of the caption button and copies of the record container's commands.
  if (event->type() == PaneCommandEvent::Type()) {
    OnCommandCode(static_cast<PaneCommandEvent*>(event)->id, 0);
    return true;
  }
  return QWidget::event(event);
}

void CCDWindow::EnableTracksButton(bool enable) {
  if (enable)
    buttons_[VIEW_TRACKLIST] &= ~BTN_DISABLED;
  else
    buttons_[VIEW_TRACKLIST] |= BTN_DISABLED;
  UpdateToolbarState();
}

// request is a view state with kViewForced and kViewReenter as extra bits; the result is the state
// in force afterwards. A guarded state whose button is disabled is refused before anything
// changes, so callers can compare the result with what they asked for.
int CCDWindow::SetViewState(DWORD request) {
  const bool forced = request & kViewForced;
  const bool reenter = request & kViewReenter;
  int s = int(request & ~(kViewForced | kViewReenter));
  (void)forced;  // the record panel loads its controls on every activation
  // Redirected before the comparison with viewState_: asking for a disabled track list while the
  // record view is up becomes a request for the current state and returns at once, unless re-entry
  // is asked for.
  if (s == VIEW_TRACKLIST && (buttons_[VIEW_TRACKLIST] & BTN_DISABLED)) s = VIEW_RECORD;
  if (s == viewState_ && !reenter) return viewState_;
  for (int guarded : {VIEW_EDITOR, VIEW_ARTWORK, VIEW_FILESYSTEM})
    if (s == guarded && (buttons_[guarded] & BTN_DISABLED)) return viewState_;
  // Makes UpdateToolbarState work the buttons out again even if the selected row is the same.
  SetFlags(CDW_SWITCHED);
  if (viewState_ == VIEW_RECORD && s != VIEW_RECORD && recordPane_) recordPane_->SetActive(FALSE);
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (viewState_ == VIEW_TRACKLIST) {
    if (doc) doc->NotifyJobs(1, 0);
    if (activeJob_) activeJob_->SetInstance(activeJob_->m_hInstance);
  }
  // Assigned before the page is built, because FillTrackList, ShowJobWindow and UpdateToolbarState
  // read it.
  viewState_ = s;
  switch (s) {
    case VIEW_TRACKLIST:
      FillTrackList(true);
      if (doc) doc->NotifyJobs(1, 1);
      ShowPage(list_);
      // With 3 rows a saved row 5 becomes 2; an empty list gives -1.
      list_->SelectRow(std::min(savedSelection_, list_->RowCount() - 1));
      SetCaptionText(LoadResString(IDS_CAPTION_TRACKS));
      break;
    case VIEW_EDITOR:
    case VIEW_FILESYSTEM:
      ShowJobWindow(activeJob_);
      break;
    case VIEW_ARTWORK:
      placeholder_->setText(Res(IDS_NO_ARTWORK));
      ShowPage(placeholder_);
      SetCaptionText(LoadResString(IDS_CAPTION_ARTWORK));
      break;
    case VIEW_RECORD:
      ApplyProjectTypeLayout();
      if (IRecordPane* pane = RecordPane()) {
        pane->SetActive(TRUE);
        for (QObject* child : jobPane_->children())
          if (auto* w = qobject_cast<QWidget*>(child)) w->setVisible(w == recordContainer_);
        recordContainer_->setGeometry(jobPane_->rect());
        pane->Widget()->show();
        ShowPage(jobPane_);
      } else {
        placeholder_->setText(Res(IDS_RECORD_PANEL_MISSING));
        ShowPage(placeholder_);
      }
      SetCaptionText(LoadResString(IDS_CAPTION_RECORD));
      break;
    default:
      stack_->setCurrentIndex(0);
      break;
  }
  UpdateToolbarState();
  return viewState_;
}

// Asks the job twice: a null buffer yields the number of tracks, then the initialised records are
// filled. A count of zero or less still gives one record, because callers read element 0 without a
// test.
std::vector<ZEB_TRACKINFO> CCDWindow::ReadJobRecords(CCDJob* job, int query) const {
  int count = job->GetTracks(nullptr, query);
  if (count <= 0) count = 1;
  std::vector<ZEB_TRACKINFO> records(static_cast<size_t>(count));
  for (ZEB_TRACKINFO& r : records) InitTrackRecord(&r);
  job->GetTracks(records.data(), query);
  return records;
}

// Makes job the editing job, or ends editing when it is null, and returns the job active before. A
// job whose record has TF_NOWINDOW is turned down and the active job stays. A query of 0 stands
// for the job's first track number, and a track of zero or less for track 1.
CCDJob* CCDWindow::SetActiveJob(CCDJob* job, int track, int query) {
  if (query == 0 && job) query = job->m_nFirstTrackNumber;
  trackToActivate_ = track <= 0 ? 1 : track;
  if (job) {
    std::vector<ZEB_TRACKINFO> records = ReadJobRecords(job, query);
    // A track number beyond the job's tracks stands for its first track.
    size_t index = size_t(trackToActivate_ - 1) < records.size() ? size_t(trackToActivate_ - 1) : 0;
    if (records[index].dwFlags & TF_NOWINDOW) return activeJob_;
  }
  CCDJob* previous = activeJob_;
  activeJob_ = job;
  // Remembers the list row when no job was active; going from one job to another keeps the row
  // stored earlier.
  if (!previous)
    savedSelection_ = std::max(0, list_->SelectedRow());
  else if (previous != job)
    previous->Deactivate();
  // The job that stays active keeps its menu in the menu bar.
  if (job != previous) MergeJobMenu(nullptr);
  if (job && job != previous) {
    if (IsRealWindow(job->m_pWnd)) job->m_pWnd->setGeometry(jobPane_->rect());
    SetCaptionIcon(job);
    SetCaptionText(editorLabel_);
    MergeJobMenu(job);
    job->Notify(4, GetAppSettings().m_dockEditorToolbar);
    // A job that fails to activate is not kept, so activeJob_ and not the argument tells callers
    // whether it worked.
    if (!job->Activate(trackToActivate_)) {
      activeJob_ = nullptr;
    } else {
      // A shown thumbnail list is read again for the job that now edits (the job's window keeps the focus).
      if (CSourceBrowserWnd* browser = CSourceBrowserWnd::Get()) {
        QWidget* thumbnails = browser->ThumbnailList();
        if (thumbnails && thumbnails->isVisible()) browser->Refresh();
      }
      if (IsRealWindow(job->m_pWnd)) job->m_pWnd->setFocus();
    }
  }
  return previous;
}

void CCDWindow::MergeJobMenu(CCDJob* job) {
  CMainFrame* frame = CMainFrame::GetMainFrame();
  menuMerge_.Merge(frame ? frame->menuBar() : nullptr, job);
}

// Finds the nearest job before or after the active one, without wrapping round and passing over
// jobs whose first record has TF_NOWINDOW. With three eligible jobs and the middle one active,
// next gives index 2 and previous index 0. Unless testOnly is set, the result is also handed to
// SetActiveJob, null included.
CCDJob* CCDWindow::FindNeighbourJob(bool next, bool testOnly) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  CCDJob* found = nullptr;
  if (doc) {
    const std::vector<CCDJob*>& jobs = doc->Jobs();
    const int n = int(jobs.size());
    int at = -1;
    if (activeJob_) {
      auto it = std::find(jobs.begin(), jobs.end(), activeJob_);
      // An active job outside the document's list has no neighbours: with n jobs, next starts at n
      // + 1 and previous at -2, both out of range.
      at = it == jobs.end() ? (next ? n : -1) : int(it - jobs.begin());
    } else {
      at = next ? -1 : n;
    }
    for (int i = at + (next ? 1 : -1); i >= 0 && i < n; i += next ? 1 : -1) {
      CCDJob* job = jobs[size_t(i)];
      if (job == activeJob_) continue;
      if (ReadJobRecords(job, job->m_nFirstTrackNumber)[0].dwFlags & TF_NOWINDOW) continue;
      found = job;
      break;
    }
  }
  if (activeJob_) activeJob_->SetInstance(activeJob_->m_hInstance);
  if (!testOnly) {
    SetActiveJob(found, 1, 0);
    SetViewState(DWORD(activeJob_ ? VIEW_EDITOR : VIEW_TRACKLIST));
  }
  return found;
}

// Gives null for a row out of range or without a track record, including rows ForgetJob has
// emptied. Callers use the job of a returned row without testing it.
const TrackRow* CCDWindow::RowRecord(int row) const {
  if (row < 0 || size_t(row) >= rows_.size() || !rows_[size_t(row)].record) return nullptr;
  return &rows_[size_t(row)];
}

// Widens the selection to whole jobs: when a job owns table entries 0 and 1, selecting the row of
// either gives both. The indexes come out ascending and without duplicates.
std::vector<int> CCDWindow::SelectedJobTracks() const {
  std::vector<CCDJob*> jobs;
  for (int row : list_->SelectedRows())
    if (const TrackRow* r = RowRecord(row)) jobs.push_back(r->job);
  std::vector<int> indexes;
  ZEB_TRACKINFO* table = GetTrackTable();
  const int count = GetTrackTableCount();
  for (int i = 0; table && i < count; ++i)
    if (std::find(jobs.begin(), jobs.end(), table[i].pJob) != jobs.end()) indexes.push_back(i);
  return indexes;
}

// Continuation rows are passed over, so a track spread over several rows is found at the one not
// marked as such.
int CCDWindow::FindRowOfTrack(int tableIndex) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].record && !rows_[r].continuation && rows_[r].tableIndex == tableIndex) return int(r);
  return -1;
}

// Works the button words out again after a change of selection or view, then copies them to the
// actions whether or not they changed. CDW_UPDATING turns away nested calls, so any exit added
// after this point has to clear it.
void CCDWindow::UpdateToolbarState() {
  if (SetFlags(CDW_UPDATING)) return;
  const int selected = list_->SelectedRow();
  if (selected != lastSelection_ || TestFlags(CDW_SWITCHED)) {
    ClearFlags(CDW_CAN_DOWN | CDW_CAN_UP | CDW_SWITCHED);
    if (selected != lastSelection_) {
      // The old row's job is told with the plain track number and the new row's job with 0x10000
      // added: track 3 gives 0x10003.
      if (const TrackRow* old = RowRecord(lastSelection_)) old->job->Notify(2, old->trackInJob);
      if (const TrackRow* now = RowRecord(selected)) now->job->Notify(2, now->trackInJob | 0x10000);
      lastSelection_ = selected;
    }
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    std::vector<int> tracks = SelectedJobTracks();
    if (doc && !activeJob_ && selected >= 0 && !tracks.empty()) {
      // The move calls get a bare pointer without a length, so -1 marks the end of the list.
      tracks.push_back(-1);
      if (doc->MoveTracksDown(tracks.data(), TRUE) != -1) SetFlags(CDW_CAN_DOWN);
      if (doc->MoveTracksUp(tracks.data(), TRUE) != -1) SetFlags(CDW_CAN_UP);
    }
    bool properties = false;
    if (viewState_ == VIEW_TRACKLIST) {
      editorImage_ = kNoTypeImage;
      buttons_[VIEW_EDITOR] |= BTN_DISABLED | BTN_IMAGE;
      if (const TrackRow* r = RowRecord(selected)) {
        const DWORD f = r->flags;
        const bool dataDisc = r->job == GetDataDiscJob();
        editorImage_ = EditorImageOfType(r->job->m_wTypeCode);
        // The button stays off for a track with TF_NOWINDOW but not TF_HASPROPS, unless it is the
        // data disc job's. With both flags it is on, and outside the data disc job it carries the
        // properties label.
        if (!((f & TF_NOWINDOW) && !(f & TF_HASPROPS)) || dataDisc) buttons_[VIEW_EDITOR] &= ~BTN_DISABLED;
        properties = (f & TF_NOWINDOW) && (f & TF_HASPROPS) && !dataDisc;
      } else if (selected == 0 && doc && doc->m_pProjectType) {
        editorImage_ = EditorImageOfType(doc->m_pProjectType->wTypeCode);
        buttons_[VIEW_EDITOR] &= ~BTN_DISABLED;
      }
    } else if (viewState_ == VIEW_EDITOR && activeJob_) {
      editorImage_ = EditorImageOfType(activeJob_->m_wTypeCode);
      buttons_[VIEW_EDITOR] |= BTN_IMAGE;
    }
    for (DWORD& word : buttons_) word &= ~BTN_CHECKED;
    if (viewState_ >= 1 && viewState_ <= 5) buttons_[viewState_] |= BTN_CHECKED;
    editorLabel_ = LoadResString(properties ? IDS_LABEL_PROPERTIES : IDS_LABEL_EDITOR);
    buttons_[VIEW_EDITOR] |= BTN_LABEL;
  }
  if (toolbar_) {
    for (int s = VIEW_TRACKLIST; s <= VIEW_RECORD; ++s) {
      actions_[s]->setEnabled(!(buttons_[s] & BTN_DISABLED));
      actions_[s]->setChecked(buttons_[s] & BTN_CHECKED);
    }
    actions_[VIEW_EDITOR]->setText(QString::fromStdString(editorLabel_));
    if (buttons_[VIEW_EDITOR] & BTN_IMAGE) actions_[VIEW_EDITOR]->setIcon(EditorButtonIcon(editorImage_));
    // These bits ask for one refresh and are dropped once the toolbar has taken it over; without a
    // toolbar they stay set.
    buttons_[VIEW_EDITOR] &= ~(BTN_LABEL | BTN_IMAGE);
  }
  ClearFlags(CDW_UPDATING);
}

// Compares the pointer and makes no call on the job, which is going away. Clearing record makes
// RowRecord treat the row as empty, so later selection changes do not notify that job.
void CCDWindow::ForgetJob(CCDJob* job) {
  if (job == activeJob_) {
    activeJob_ = nullptr;
    MergeJobMenu(nullptr);
  }
  // Its rows stay until the next fill, without a job to ask.
  for (TrackRow& row : rows_)
    if (row.job == job) {
      row.job = nullptr;
      row.record = nullptr;
      row.flags = 0;
    }
}

// The data disc job counts as present even when the document's list does not hold it. Without a
// document the active job is dropped.
void CCDWindow::ForgetVanishedJobs() {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!activeJob_) return;
  const bool present = doc && (std::find(doc->Jobs().begin(), doc->Jobs().end(), activeJob_) != doc->Jobs().end() ||
                               activeJob_ == GetDataDiscJob());
  if (!present) {
    activeJob_ = nullptr;
    MergeJobMenu(nullptr);
  }
}

// Rebuilds rows_, the list and the totals from the document's table. Bit 0 of options skips
// restoring the selection and updating the toolbar.
void CCDWindow::FillTrackList(bool rebuild, UINT options) {
  (void)rebuild;  // the rows are always made again from the table
  // Neither a row nor -1, so the next UpdateToolbarState sees a changed selection and has no old
  // row to notify from the replaced table.
  lastSelection_ = -2;
  writePosition_ = 0;
  ForgetVanishedJobs();
  const int remembered = list_->SelectedRow();
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (GetDataDiscJob())
    buttons_[VIEW_FILESYSTEM] &= ~BTN_DISABLED;
  else
    buttons_[VIEW_FILESYSTEM] |= BTN_DISABLED;
  rows_.clear();
  if (!doc) {
    list_->SetRows(rows_);
    return;
  }
  ZEB_TRACKINFO* table = nullptr;
  const int count = doc->GetTracks(&table, FALSE, 0);
  TrackRowsResult result = BuildTrackRows(*doc, table, count);
  rows_ = std::move(result.rows);
  writePosition_ = result.writePosition;
  if (result.meterSize) meterSize_ = result.meterSize;
  list_->SetRows(rows_);
  if (count == 0) activeJob_ = nullptr;
  if (viewState_ == VIEW_TRACKLIST) SetCaptionIcon(doc->Jobs().empty() ? nullptr : doc->Jobs().back());
  writable_ = result.writable;
  if (CMainFrame* frame = CMainFrame::GetMainFrame()) frame->SetCapacityOk(result.writable);
  UpdateTime();
  if (!(options & 1)) {
    // The row count test also keeps clamp's upper bound from falling below 0. With 3 rows, a
    // remembered 7 becomes 2 and -1 becomes 0.
    if (list_->RowCount() > 0) list_->SelectRow(std::clamp(remembered, 0, list_->RowCount() - 1));
    UpdateToolbarState();
  }
}

// Outside the track list this renews the write position, meter size and capacity state but leaves
// rows_ alone, since SetViewState refills it when the list is next entered.
void CCDWindow::RefreshTrackState() {
  if (viewState_ == VIEW_TRACKLIST) {
    FillTrackList(true);
    return;
  }
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc) return;
  ZEB_TRACKINFO* table = nullptr;
  const int count = doc->GetTracks(&table, FALSE, 0);
  TrackRowsResult result = BuildTrackRows(*doc, table, count);
  writePosition_ = result.writePosition;
  if (result.meterSize) meterSize_ = result.meterSize;
  writable_ = result.writable;
  if (CMainFrame* frame = CMainFrame::GetMainFrame()) frame->SetCapacityOk(result.writable);
  UpdateTime();
}

// Returns the row's state bits cut to stateMask: a selected row without focus and a mask of 0x3
// give 2. An unsupported query or unknown track gives -1, as distinct from 0 for a row with none
// of the asked bits. Disc 0 stands for disc 1, and rows_ and the top-level items share one index.
int CCDWindow::GetTrackItemState(int disc, int track, int query, DWORD stateMask) const {
  if (query != 1) return -1;
  if (disc == 0) disc = 1;
  for (size_t r = 0; r < rows_.size(); ++r) {
    const TrackRow& row = rows_[r];
    if (!row.record || row.continuation || row.disc != disc || row.trackOnDisc != track) continue;
    // Selected 0x2 and focused 0x1, as the list's item state bits.
    QTreeWidgetItem* item = list_->topLevelItem(int(r));
    DWORD state = 0;
    if (item && item->isSelected()) state |= 0x2;
    if (item && list_->currentItem() == item) state |= 0x1;
    return int(state & stateMask);
  }
  return -1;
}

bool CCDWindow::OnTabulator() {
  switch (viewState_) {
    case VIEW_TRACKLIST:
      list_->setFocus();
      return true;
    case VIEW_EDITOR:
    case VIEW_FILESYSTEM:
      return activeJob_ && activeJob_->OnTabulator(1);
    case VIEW_ARTWORK:
      if (!activeJob_ || !IsRealWindow(activeJob_->m_pWnd)) return false;
      activeJob_->m_pWnd->setFocus();
      return true;
    case VIEW_RECORD: {
      // The panel's first control takes the focus, as a dialog's does; the panel then moves it with Tab
      // and, past its last control, hands the next Tab on to the source browser.
      const QList<QWidget*> panels = recordContainer_->ChildWindows();
      if (panels.isEmpty()) return false;
      QWidget* panel = panels.front();
      QWidget* first = panel->nextInFocusChain();
      // Walks the focus chain to the first enabled, visible control that accepts Tab. It stops on
      // leaving the panel or coming back to it, and then the panel itself takes the focus.
      while (first != panel && panel->isAncestorOf(first) &&
             !((first->focusPolicy() & Qt::TabFocus) && first->isEnabled() && first->isVisibleTo(panel)))
        first = first->nextInFocusChain();
      (panel->isAncestorOf(first) ? first : panel)->setFocus(Qt::TabFocusReason);
      return false;
    }
    default:
      return false;
  }
}
