// The source browser of the main window's upper pane: a tree of source containers and, beside it, the rows
// of the chosen container in a list (large icons, small icons, details, list) or as a preview with the
// thumbnails of pictures and videos. Rows are dragged into the project window or inserted with F7.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "DragInfo.h"
#include "PaneInterfaces.h"
#include "SrcNode.h"

class CSrcTrackItem;
class QListView;
class QMimeData;
class QSplitter;
class QStackedWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class SourceRowsModel;
class ThumbnailPreview;

// View modes ("Source View").
enum : int { SRCVIEW_PREVIEW = 1, SRCVIEW_LARGE = 2, SRCVIEW_SMALL = 3, SRCVIEW_DETAILS = 4, SRCVIEW_LIST = 5 };

// Commands of the source browser.
enum : UINT {
  IDC_SRC_LARGE_ICONS = 32780,
  IDC_SRC_SMALL_ICONS = 32781,
  IDC_SRC_DETAILS = 32782,
  IDC_SRC_LIST = 32783,
  IDC_SRC_PREVIEW = 32809,
  IDC_SRC_INSERT = 32895,
  IDC_SRC_REFRESH = 32896,
  IDC_SRC_INVERT = 32901,
  IDC_SRC_PLAY = 32969,
  IDC_SRC_EDIT_TITLES = 32971,
  IDC_SRC_VIEW = 32972,
  IDC_SRC_OPEN = 32973,
  IDC_SRC_CDDB_INFO = 32984,
  IDC_SRC_CDDB_SETTINGS = 32985,
  IDC_SRC_CDDB_SEARCH = 32986,
  IDC_SRC_RESCAN_CD = 32987,
  IDC_SRC_SEARCH = 33012,
  IDC_SRC_SELECT_ALL = 57642,
};

// The type of the drag the source browser starts (in-process: the payload stays with the browser).
inline constexpr const char* kSourceDragMime = "application/x-tessaro-source-drag";

class DriveAnswers;
struct DiscListing;

class CSourceBrowserWnd : public QWidget, public IPaneWindow {
  Q_OBJECT

 public:
  explicit CSourceBrowserWnd(QWidget* parent = nullptr);
  ~CSourceBrowserWnd() override;
  static CSourceBrowserWnd* Get();

  bool OnCommand(UINT id) override;
  bool OnUpdateCommand(CCmdUI& ui) override;
  bool OnTabulator() override;
  void Refresh() override;
  // A volume or medium came or went (the main frame watches the mount table): "Computer" is read again,
  // unless a disc is being written. The drives are asked on a worker; "Computer" is filled again when
  // their answer came through the event loop.
  bool OnDeviceChange() override;
  void OnRecordersListed() override;
  // The drives are being asked for "Computer".
  bool AsksDrives() const;
  // A CD drive's disc is being read for a container the tree opens or the list shows (its tracks, its
  // volume); the container is filled and shown when the answer came.
  bool ReadsDisc() const;
  void SetDeviceView(bool on) override { SetDeviceMode(on); }
  // The first HFS volume of the desktop or of "Computer" is selected, expanded and shown.
  void SelectFirstHfsVolume() override;

  // Shows the rows of a container (null: empties the list).
  void ShowContainer(CSrcContainer* container);
  // Selects the tree entry of an existing folder path (through "Computer" and the drives, or the home
  // folder) and shows it. FALSE when it cannot be found.
  BOOL SelectPath(const CString& path);
  int ViewMode() const { return viewMode_; }
  void SetViewMode(int mode);
  // The device view: the tree keeps "Computer" and CD drives, the list CD tracks.
  void SetDeviceMode(bool on);
  bool DeviceMode() const { return deviceMode_; }

  // The payload of the browser's own drags and of F7, built from the list selection or the tree's
  // selected container; answers the number of items.
  int BuildPayload(bool fromTree);
  CDragInfo& Payload() { return payload_; }
  // F7: the payload goes to the project window as new tracks at the selection, else into the selected
  // track's job. TRUE when the project took it.
  BOOL InsertIntoProject();
  // Whether the project would take the selection as F7 inserts it: F7 and "Copy to CD" are grey otherwise.
  bool SelectionInsertable();

  QTreeWidget* Tree() const { return tree_; }
  // The list of rows outside the preview (details or icons), and the preview's thumbnail list, which
  // takes the place of a media browser; each null while the other one is in use.
  QWidget* FileList() const;
  QWidget* ThumbnailList() const;
  QTreeView* DetailsView() const { return details_; }
  QListView* IconView() const { return icons_; }
  SourceRowsModel* Rows() const { return rows_; }
  ThumbnailPreview* Thumbnails() const { return thumbnails_; }
  CSrcContainer* ShownContainer() const { return shown_; }
  // Search (the desktop's file search on the shown folder; a message when none is installed).
  void SearchShownFolder();
  // Titles of CD tracks: the edit dialog and the CD database look-up (Z30_CDDB_…) for the focused track
  // row; a change fills the shown container again.
  void EditTitles();
  void LookUpTitles(int mode);
  CSrcContainer* Root() const { return root_; }
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return ascending_; }
  // Sorting by a column, as a click on its header does.
  void ClickColumn(int column);
  // The mime data of a drag of the current selection (null when nothing can be dragged).
  QMimeData* MakeDragData(bool fromTree);

 private:
  void BuildTree();
  void FillTreeItem(QTreeWidgetItem* item);
  QTreeWidgetItem* AddTreeChild(QTreeWidgetItem* parent, CSrcContainer* child);
  // The tree item of a container: its name, icon and whether it shows an expander.
  QTreeWidgetItem* MakeTreeItem(CSrcContainer* child) const;
  CSrcContainer* ContainerOf(QTreeWidgetItem* item) const;
  bool PassesFilter(CSrcNode* node) const;
  void OnTreeSelection();
  void ShowPending();
  void SetPending(CSrcContainer* container);
  void ApplyColumns();
  void SaveColumns();
  void OpenRow(const QModelIndex& index);
  void ShowRowMenu(const QPoint& at);
  QWidget* ActiveList() const;
  std::vector<CSrcItem*> SelectedRows() const;
  void RescanComputer();
  // TRUE when the container's fill reads a disc: it is read on a worker and the fill (of the tree item, or
  // of the list) waits for the answer.
  bool ReadDiscFirst(CSrcContainer* container, bool tree, bool show);
  void OnDiscRead(CSrcContainer* container, std::shared_ptr<DiscListing> listing);
  void RefillComputer();
  // Where the user stands in the tree: the open branches and the selected item, each by the names of its
  // items from the top. A fill of the tree again puts them back where the names are still there.
  struct TreePlace {
    std::vector<std::vector<CString>> open;
    std::vector<CString> current;
  };
  TreePlace PlaceIn(QTreeWidgetItem* branch) const;
  void RestorePlace(const TreePlace& place);
  QTreeWidgetItem* ItemAtPath(const std::vector<CString>& path, bool nearest);
  // F5 in the tree: the whole tree is read again, the user's place kept.
  void RescanKeepingPlace();
  // The rows picked in the list, by name, and picked again after a fill.
  std::vector<CString> PickedRowNames() const;
  void PickRows(const std::vector<CString>& names);
  CSrcTrackItem* FocusedTrack() const;
  void RefillShown();
  // Stored titles of the disc become the titles of its track rows.
  void ApplyStoredTitles(const std::vector<CSrcItem*>& rows);

  QSplitter* splitter_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QStackedWidget* right_ = nullptr;
  QTreeView* details_ = nullptr;
  QListView* icons_ = nullptr;
  SourceRowsModel* rows_ = nullptr;
  ThumbnailPreview* thumbnails_ = nullptr;
  QTimer showTimer_;
  CSrcContainer* root_ = nullptr;
  CSrcContainer* shown_ = nullptr;
  CSrcContainer* pending_ = nullptr;  // one reference while it waits for the timer
  CDragInfo payload_;
  int viewMode_ = SRCVIEW_DETAILS;
  bool deviceMode_ = false;
  bool ascending_ = true;
  int sortColumn_ = 0;
  CString layoutKey_;
  int layoutColumns_ = 0;
  DriveAnswers* drives_ = nullptr;
  DriveAnswers* discs_ = nullptr;
  struct DiscWait {
    CSrcContainer* container;  // one reference
    bool tree, show;
  };
  std::vector<DiscWait> discWaits_;
  bool takingDisc_ = false;  // the fills take a disc's answer now
  bool rescanAgain_ = false;  // a change came while the drives were asked
};

// The source browser in the main window's upper pane, and the project window's drop target for files and
// addresses from other programs.
void RegisterSourceBrowser();
// Switches the source browser's device view; the project window's Tracks button is disabled in it.
void SetSourceDeviceMode(BOOL on);
