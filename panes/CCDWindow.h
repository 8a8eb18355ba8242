// The project window in the main window's lower pane. It shows one view state at a time — the track
// list, the active job's editor, the artwork job, the record panel or the file-system editor — holds the
// active job, keeps the editor toolbar (Tracks, Editor, Artwork, Record), handles the project commands
// with their update rules and keeps the time and capacity display of the status bar.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "CPaneWnd.h"
#include "JobMenuMerge.h"
#include "PaneInterfaces.h"
#include "TrackRows.h"

class CCDJob;
class CDragInfo;
struct DropPlace;
class CPaneCaption;
class CPaneWnd;
class CTessaroDoc;
class CTrackListCtrl;
class IRecordPane;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;

enum ViewState : int {
  VIEW_NONE = 0,
  VIEW_TRACKLIST = 1,
  VIEW_EDITOR = 2,
  VIEW_ARTWORK = 3,
  VIEW_RECORD = 4,
  VIEW_FILESYSTEM = 5,
};
inline constexpr DWORD kViewReenter = 0x40000000;
inline constexpr DWORD kViewForced = 0x80000000;

// Button word bits.
inline constexpr DWORD BTN_DISABLED = 0x1;
inline constexpr DWORD BTN_CHECKED = 0x2;
inline constexpr DWORD BTN_LABEL = 0x4;
inline constexpr DWORD BTN_IMAGE = 0x8;

// Window flags.
inline constexpr DWORD CDW_CAN_DOWN = 0x1;
inline constexpr DWORD CDW_CAN_UP = 0x2;
inline constexpr DWORD CDW_SWITCHED = 0x4;
inline constexpr DWORD CDW_UPDATING = 0x8;

// Commands of the project window.
enum : UINT {
  IDC_PROPERTIES = 32805,
  IDC_DELETE = 32818,
  IDC_INSERT = 32819,
  IDC_EDITOR_ITEM = 32823,
  IDC_MOVE_UP = 32826,
  IDC_MOVE_DOWN = 32827,
  IDC_TRACK_PROPERTIES = 32832,
  IDC_NEXT_JOB = 32860,
  IDC_PREVIOUS_JOB = 32861,
  IDC_REFRESH = 32896,
  IDC_REFRESH_TIME = 32898,
  IDC_VIEW_TRACKS_TOGGLE = 32799,
  IDC_VIEW_TRACKS_CHECK = 32904,
  IDC_RECORD = 32912,
  IDC_ARTWORK = 32914,
  IDC_EDITOR = 32917,
  IDC_TRACKS = 32918,
  IDC_CAPTION_BUTTON = 32919,
  IDC_TRACK_PROPERTIES2 = 32925,
  IDC_DOCK_TOOLBAR = 32974,
  IDC_DISC_PROPERTIES = 32979,
  IDC_FILESYSTEM = 33007,
  IDC_VERIFY_DISC = 32868,
};
// The job context items (the selected track's job adds them to menus).
inline constexpr UINT kFirstJobContextCommand = 32933;
inline constexpr UINT kLastJobContextCommand = 32952;
// The notification code of the document's request after a project was opened.
inline constexpr int kCodeReenter = 0xFFFF;
// Editor image of "no project type".
inline constexpr int kNoTypeImage = 10;
int EditorImageOfType(int typeCode);

class DriveAnswers;

class CCDWindow : public QWidget, public ICDWindow {
  Q_OBJECT

 public:
  explicit CCDWindow(QWidget* parent = nullptr);
  ~CCDWindow() override;
  static CCDWindow* Get();

  // --- ICDWindow ---
  bool OnCommand(UINT id) override { return OnCommandCode(id, 0); }
  bool OnUpdateCommand(CCmdUI& ui) override;
  bool OnTabulator() override;
  void Refresh() override { OnCommandCode(IDC_REFRESH, 0); }
  bool OnDeviceChange() override;
  void SetActiveJob(void* job) override { SetActiveJob(static_cast<CCDJob*>(job), 1, 0); }
  void SetViewState(int state) override { SetViewState(DWORD(state)); }
  int ViewState() const override { return viewState_; }
  void RefreshTime() override { OnCommandCode(IDC_REFRESH_TIME, 0); }
  void SetMeterSize(DWORD blocks) override {
    if (blocks) meterSize_ = blocks;
  }
  IPrintableJob* ActivePrintJob() override { return nullptr; }
  void* ActiveJob() override { return activeJob_; }
  QWidget* JobPane() override { return jobPane_; }
  void RefillTrackList() override { FillTrackList(true); }
  void PostProjectCommand(UINT command) override { PostCommand(command); }
  bool Writable() const override { return writable_; }

  // Commands with their notification code (0 user, kCodeReenter the document after an open); the router's
  // notification codes reach the pane as plain commands.
  using ICommandTarget::OnCommandCode;
  bool OnCommandCode(UINT id, int code);
  // Posts a command with kCodeReenter; it runs once control returns to the event loop.
  void PostCommand(UINT id);

  int SetViewState(DWORD request);
  CCDJob* SetActiveJob(CCDJob* job, int track, int query);
  CCDJob* GetActiveJob() const { return activeJob_; }
  CCDJob* FindNeighbourJob(bool next, bool testOnly);
  void UpdateToolbarState();
  // The active job's popup in the main window's menu bar (null job: only the removal).
  void MergeJobMenu(CCDJob* job);
  // The Tracks menu of the main menu opens: the selected track's job puts its context items in it.
  void OnInitMenuPopup(QMenu* menu);
  void FillTrackList(bool rebuild, UINT options = 0);
  void RefreshTrackState();
  // The record panel's presets for the project's type (once per project).
  void ApplyProjectTypeLayout();
  void UpdateTime();
  void SetCaptionText(const CString& text);
  // The caption's icon: the image of the job's project type (null: none).
  void SetCaptionIcon(CCDJob* job);
  void EnableTracksButton(bool enable);
  void SelectJobOfSelectedTrack();
  // The disc properties of the project type's heading track (forced: its job's window even with 0x20).
  void ShowDiscProperties(bool forced);
  // Row state query of the plug-in interface: query 1 answers the row's state bits under the mask.
  int GetTrackItemState(int disc, int track, int query, DWORD stateMask) const;

  // Window flags.
  bool TestFlags(DWORD mask) const { return (flags_ & mask) != 0; }
  bool SetFlags(DWORD mask);
  bool ClearFlags(DWORD mask);
  DWORD ButtonWord(int state) const { return state >= 1 && state <= 5 ? buttons_[state] : 0; }
  const CString& EditorLabel() const { return editorLabel_; }
  int EditorImage() const { return editorImage_; }
  DWORD MeterSize() const { return meterSize_; }
  // The disc's capacity is being asked (after a device change).
  bool AsksDrive() const;

  CTrackListCtrl* TrackList() const { return list_; }
  CPaneCaption* Caption() const { return caption_; }
  // The scrolling container in the job pane that holds the record panel.
  CPaneWnd* RecordContainer() const { return recordContainer_; }
  // The record panel (made on first use; null when the program has none). It goes with the window.
  IRecordPane* RecordPane();
  QToolBar* EditorToolbar() const { return toolbar_; }
  const std::vector<TrackRow>& Rows() const { return rows_; }
  CString CaptionText() const;
  // The text the shown placeholder carries (empty when a real pane is shown).
  CString PlaceholderText() const;
  // Tables indexes of every track of the jobs with a selected row, in table order.
  std::vector<int> SelectedJobTracks() const;
  int FindRowOfTrack(int tableIndex) const;
  bool MoveSelected(bool up);
  bool MoveRowTo(int fromRow, int toRow, bool testOnly);
  void DeleteSelected();
  // Insert Track: a new job of the type the user picks before or after the selected track's job.
  void InsertTrack();
  bool CanInsertTrack();
  // The context menu of a row: the track commands and the items the row's job adds (ids 32933-32952),
  // or for the project type's row its properties. Null for a place without a row.
  QMenu* BuildContextMenu(int row, QWidget* parent);
  // Drops from the source browser or the desktop (screen point, key state, target id). The active job,
  // else a first job that owns the project, else the row's job decides; before and after a job's rows
  // the payload becomes new jobs of the project types that take it.
  BOOL DragOver(CDragInfo* payload, int x, int y, DWORD keys, UINT targetId);
  BOOL Drop(CDragInfo* payload, int x, int y, DWORD keys, UINT targetId);
  // A drop of several payloads (the folders of one dropped list), taken in turn at one place: accepted when
  // every one is; a drop stops at the first one refused.
  BOOL DragOver(const std::vector<CDragInfo*>& payloads, int x, int y, DWORD keys, UINT targetId);
  BOOL Drop(const std::vector<CDragInfo*>& payloads, int x, int y, DWORD keys, UINT targetId);
  void DragLeave();
  // Whether an insert of the payload (F7: new tracks at the selection, else into its job) would be taken;
  // leaves no drop mark.
  BOOL CanInsert(CDragInfo* payload);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void AskDiscCapacity();
  void BuildToolbar();
  void ShowPage(QWidget* page);
  void ShowJobWindow(CCDJob* job);
  void ForgetVanishedJobs();
  void ForgetJob(CCDJob* job);
  const TrackRow* RowRecord(int row) const;
  std::vector<ZEB_TRACKINFO> ReadJobRecords(CCDJob* job, int query) const;
  void ReselectKeys(const std::vector<intptr_t>& keys, int focusTableIndex);
  void ShowProperties(int row);
  // A track's properties dialog of its job; a change it made to the job's tracks marks the project changed.
  void ShowJobProperties(CCDJob* job, int record);
  // The active job's properties; a dialog it offers answers a waiting Assistant.
  void ShowActiveJobProperties();
  // Table positions and job list indexes of a new track before and after the job of a row.
  struct InsertPlaces {
    int position[2] = {0, 0};
    int jobIndex[2] = {0, 0};
  };
  InsertPlaces InsertPlacesAt(int row) const;
  // A command for the job window or record panel shown (states 2 to 5); false when none takes it.
  bool SendToShownPane(UINT id, bool* handled = nullptr);
  ICommandTarget* ShownCommandTarget() const;
  BOOL DropRoutine(const std::vector<CDragInfo*>& payloads, int x, int y, DWORD keys, UINT targetId, bool drop);
  // The table position new tracks take at a list row.
  int InsertTablePosition(int insertRow) const;
  // The drop feedback for a place (a band across the list).
  void ShowInsertMark(const DropPlace& place);
  bool AnyTypeTakes(CDragInfo* payload, int position);
  // New jobs from payloads at a place: one per item unless the chosen type takes all at once (then the job
  // made for the first payload takes the later ones too).
  BOOL InsertDroppedTracks(const std::vector<CDragInfo*>& payloads, int x, int y, DWORD keys,
                           const DropPlace& place);

  CTrackListCtrl* list_ = nullptr;
  CPaneCaption* caption_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QAction* actions_[6] = {};  // by view state 1..4
  QStackedWidget* stack_ = nullptr;
  CPaneWnd* jobPane_ = nullptr;
  CPaneWnd* recordContainer_ = nullptr;
  QLabel* placeholder_ = nullptr;
  IRecordPane* recordPane_ = nullptr;  // a child of stack_

  JobMenuMerge menuMerge_;
  QPointer<QMenu> tracksMenu_;  // the main menu's popup that takes the job context items
  std::vector<TrackRow> rows_;
  CCDJob* activeJob_ = nullptr;
  int trackToActivate_ = 1;
  int viewState_ = VIEW_NONE;
  // No job of the program carries artwork, so the Artwork view has nothing to show: its button stays off.
  DWORD buttons_[6] = {0, 0, 0, BTN_DISABLED, 0, 0};
  CString editorLabel_;
  int editorImage_ = kNoTypeImage;
  DWORD flags_ = 0;
  int savedSelection_ = 0;
  int lastSelection_ = -2;
  DWORD writePosition_ = 0;
  bool writable_ = true;  // no track's flags forbid a write
  DWORD meterSize_ = 333000;
  DriveAnswers* drive_ = nullptr;
  bool askCapacityAgain_ = false;
  long lastDropTarget_ = -1;
  BOOL lastDropResult_ = 0;
};
