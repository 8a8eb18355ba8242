// The data disc's editor: a folder tree and a file list in the ISO 9660 or the Joliet view, or the
// placement view (priority levels and the entries of one level in data order with their block numbers).
// It owns no data: items and rows point at the job's tree entries.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "CommandRouter.h"
#include "FSysEditor.h"
#include "wintypes.h"

enum class DropRefusal;

class CCDJobFSys;
class CFsDirEntry;
class CFsEntry;
class CFsFileEntry;
class DragAutoScroll;
class FileListModel;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The editor's commands.
enum : UINT {
  IDC_FS_NEW_FOLDER = 32796,
  IDC_FS_RENAME_FOLDER = 32797,
  IDC_FS_FOLDER_PROPERTIES = 32798,
  IDC_FS_FILE_PROPERTIES = 32800,
  IDC_FS_RENAME_FILE = 32802,
  IDC_FS_PROPERTIES = 32805,
  IDC_FS_FILTERS = 32803,
  IDC_FS_DELETE_FOLDER = 32810,
  IDC_FS_DELETE_FILES = 32811,
  IDC_FS_FS_PROPERTIES = 32813,
  IDC_FS_EDIT_PLACEMENT = 32814,
  IDC_FS_DELETE = 32818,
  IDC_FS_INSERT = 32819,
  IDC_FS_PLACE_START = 32821,
  IDC_FS_PLACE_END = 32822,
  IDC_FS_MOVE_UP = 32828,
  IDC_FS_MOVE_DOWN = 32829,
  IDC_FS_CHECK = 32830,
  IDC_FS_IMPORT_SESSION = 32817,
  IDC_FS_PREVIEW = 32831,
  IDC_FS_VERIFY = 32868,
  IDC_FS_TOOLBAR = 32889,
  IDC_FS_BOOT = 32988,
  IDC_FS_LAYERLAP = 33013,
  IDC_FS_INVERT_SELECTION = 32901,
  IDC_FS_FIND_NEXT = 32957,
  IDC_FS_FIND = 57636,
  IDC_FS_COPY = 57634,
  IDC_FS_CUT = 57635,
  IDC_FS_PASTE = 57637,
  IDC_FS_SELECT_ALL = 57642,
  IDC_FS_RENAME = 32981,        // F2: renames what has the focus (the main window's key table)
  IDC_FS_REFRESH_TIME = 32898,  // the project window's "Refresh Time", posted after a check
  IDC_FS_VIEW_JOLIET = 6050100,  // our own: switches between the ISO 9660 and the Joliet view
};

class CWndFSysFrame : public QWidget, public IFSysEditor, public ICommandTarget {
  Q_OBJECT

 public:
  CWndFSysFrame(CCDJobFSys& job, QWidget* parent);
  ~CWndFSysFrame() override;

  // --- IFSysEditor ---
  CWnd* Window() override { return this; }
  void TreeGoing() override;
  void EntriesGoing(const std::vector<CFsEntry*>& entries) override;
  void RebuildView() override;
  // The autorun sheet at page 1 (program), 2 (icon) or 3 (verb) for the focused and selected row.
  void SetAsAutorun(int page);
  // The file list's "Autorun" popup: such a row, no AUTORUN.INF of the user's own in the root, one disc.
  bool AutorunPopupEnabled() const;
  void RefreshFileList() override { FillFileList(); }
  void Activated(int startAction) override;
  void Deactivated() override;
  bool IsPlacementMode() const override { return placement_; }
  int OnTabulator() override;
  void* JobMenu() override;
  bool UpdateCommand(CCmdUI& ui) override;
  void AddContextItem(void* menu, UINT id) override;
  bool ShowBootProperties() override;
  bool ShowFileSystemProperties() override { return FileSystemProperties(); }

  // --- commands ---
  bool IsCommandEnabled(UINT id) const;
  // Runs a command when it is enabled; false otherwise. Also the commands of the main menu while shown.
  bool OnCommand(UINT id) override;
  bool OnUpdateCommand(CCmdUI& ui) override { return UpdateCommand(ui); }
  // One of the folder tree, the file list, the priority levels and the placement list has the focus.
  bool ViewHasFocus() const;

  // --- the editor toolbar (FSysFrameMenus.cpp); it lives while the editor is shown and "Toolbar" is on ---
  void CreateToolbar();
  void RemoveToolbar();
  QToolBar* Toolbar() const { return toolbar_; }
  // Enables the buttons by their rules; the placement buttons show only in the placement view.
  void UpdateToolbar();

  // --- views and selection ---
  void FillFileList();
  void SortFileList();
  void UpdateRootItemText();
  // Selects the folder's item (expanding its ancestors); null when it is not shown.
  QTreeWidgetItem* SelectFolderItem(CFsDirEntry* folder, bool select = true);
  int SelectListRow(CFsEntry* entry, bool select, bool keepOthers);
  // Adds the rows of the entries to the selection in one step (runs of rows as ranges); the last listed
  // entry becomes the current row.
  void SelectListRows(const std::vector<CFsEntry*>& entries);
  std::vector<CFsEntry*> SelectedEntries() const;
  CFsDirEntry* SelectedFolder() const;
  CFsDirEntry* CurrentFolder() const override { return currentFolder_; }
  CFsDirEntry* FolderAtPoint(int x, int y) override;
  void FolderAdded(CFsDirEntry* target) override;
  void ContentsChanged() override { UpdateToolbar(); }
  void TogglePlacementMode();
  void FillPlacementList(int level);
  // Moves the selected placement rows before the target row (-2: after the last row; -1 nothing).
  void MovePlacementSelection(int targetRow);
  // Drops entries dragged inside the editor on a folder: copies, or moves unless copy.
  int DropEntries(const std::vector<CFsEntry*>& entries, CFsDirEntry* target, bool copy);
  // Gives the placement list's selected entries a priority level (a drop on a level).
  void SetSelectionPriority(int level);

  QTreeWidget* FolderTree() const { return folderTree_; }
  QTableView* FileList() const { return fileList_; }
  FileListModel* FileModel() const { return model_; }
  QTreeWidget* PriorityTree() const { return priorityTree_; }
  QTreeWidget* PlacementList() const { return placementList_; }
  QSplitter* Splitter() const { return splitter_; }
  int CurrentPriority() const { return currentPriority_; }
  // The editor's menu (the folder tree's context menu in the normal view).
  QMenu* BuildContextMenu(bool fileList);

  // The longest name an edit may hold for a folder or a file in the current view.
  int EditLimit(bool folder) const;
  // Rename or volume label from an edit of a folder item.
  bool EndFolderEdit(QTreeWidgetItem* item, const CString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  DragAutoScroll* AutoScroll() const { return autoScroll_; }

 private:
  void BuildWidgets();
  // Drags over each view: the placement list, the priority levels, the folder tree and the file list.
  bool PlacementDragEvent(QEvent* event);
  bool LevelsDragEvent(QEvent* event);
  bool TreeDragEvent(QEvent* event);
  bool ListDragEvent(QEvent* event);
  // What the views share: file lists of other programs and the editor's own entries.
  bool IsUrlDrag(const QMimeData* mime) const;
  bool UrlDragMove(QWidget* view, QDragMoveEvent* e);
  bool UrlDrop(QWidget* view, QDropEvent* e);
  // Of the entries given, those the editor shows.
  std::vector<CFsEntry*> ShownEntries(const std::vector<CFsEntry*>& entries) const;
  // The entries a drag carries that the editor shows; none for a drag of something else.
  std::vector<CFsEntry*> DraggedEntries(const QDropEvent* e);
  DropRefusal EntriesDropRefusalAt(const QDropEvent* e, CFsDirEntry* folder);
  void AnswerEntriesDrag(QDragMoveEvent* e, bool ok);
  // Entries dragged over a folder: taken, refused silently (where they are already), or refused with the
  // no-drop answer and a word at the drop.
  void AnswerEntriesDragOnFolder(QDragMoveEvent* e, CFsDirEntry* folder);
  void DropEntriesLater(QDropEvent* e, CFsDirEntry* folder);
  QTreeWidgetItem* InsertFolderItem(CFsDirEntry* folder, QTreeWidgetItem* parent);
  void FillChildren(QTreeWidgetItem* item);
  void DropChildren(QTreeWidgetItem* item);
  void ForgetItems(QTreeWidgetItem* item);
  CFsDirEntry* FolderOf(const QTreeWidgetItem* item) const;
  CFsEntry* PlacementEntry(int row) const;
  void SetStatus(const CString& text) const;
  void SetInfo(const CString& text) const;
  void UpdateListStatus() const;
  void UpdateSelectionStatus() const;
  // After an edit of a name in the view: its status back in the status line and the focus back in the view.
  void AfterRename(QWidget* view);
  void FillPriorityTree();
  void ReexpandFolder(CFsDirEntry* folder);
  // The folders whose items are expanded, each as its names below the root in the view shown.
  std::vector<std::vector<CString>> ExpandedFolderPaths() const;

  // Command handlers.
  void NewFolder();
  void RenameFolder();
  void RenameFile();
  void DeleteFolder();
  void DeleteFiles();
  void Copy();
  void Cut();
  void Paste();
  void Check();
  void FolderProperties();
  void FileProperties();
  bool FileSystemProperties();
  void Filters();
  void MoveUpDown(int delta);
  void Find();
  void FindNextMatch();

  CCDJobFSys& job_;
  bool joliet_ = false;
  bool placement_ = false;
  bool sortAscending_ = true;
  int sortColumn_ = 0;
  int focusCtrlId_ = 1;
  bool suspendRefresh_ = false;
  QByteArray draggedData_;                 // the entries of the drag under way, as it carries them
  std::vector<CFsEntry*> draggedEntries_;  // and those of them the editor shows
  CFsDirEntry* currentFolder_ = nullptr;
  // The expanded folders when the tree last went, in the view it showed; a drop expands them again.
  std::vector<std::vector<CString>> expandedPaths_;
  bool expandedJoliet_ = false;
  int currentPriority_ = 5000;

  QSplitter* splitter_ = nullptr;
  QStackedWidget* left_ = nullptr;
  QStackedWidget* right_ = nullptr;
  QTreeWidget* folderTree_ = nullptr;
  QTableView* fileList_ = nullptr;
  FileListModel* model_ = nullptr;
  QTreeWidget* priorityTree_ = nullptr;
  QTreeWidget* placementList_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  std::vector<CFsEntry*> placementRows_;
  QPointer<QMenu> jobMenu_;
  QToolBar* toolbar_ = nullptr;
  DragAutoScroll* autoScroll_ = nullptr;
};

// Installs the editor maker of the data-disc job.
void RegisterFSysEditorStep();
