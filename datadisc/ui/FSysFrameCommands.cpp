// The file-system editor's commands: enable rules, keys, menus and handlers.
#include <QAction>
#include "QtText.h"
#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "AppSettings.h"
#include "AutorunTextIds.h"
#include "RegularFile.h"
#include "CCDJobFSys.h"
#include "CWndFSysFrame.h"
#include "DiscVerifyCommand.h"
#include "LayerlapDialogs.h"
#include "EditorTextIds.h"
#include "EntryPropertySheets.h"
#include "FSysEditing.h"
#include "FSysPreview.h"
#include "FileListModel.h"
#include "FsEntry.h"
#include "AppMessages.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "ResolveConflictDlg.h"
#include "SessionImportJob.h"
#include "CFindDlg.h"
#include "CommandRouter.h"
#include "FilterDlg.h"
#include "FindNext.h"
#include "lumvol.h"

namespace {


// Runs the file-system editor's commands by numeric id: IsCommandEnabled decides from the
// selection, the mode and the job whether an id may run now, and OnCommand asks it again before it
// calls the handler. Menu clicks take the same path, so a menu with outdated states can't start a
// forbidden command. The handlers share placement_, currentFolder_ and focusCtrlId_, where 1
// stands for the folder tree and 2 for the file list. Handlers that delete or paste entries take
// the affected rows out of the model first, refill the list afterwards and then report the change
// to job_.
bool Ask(UINT textId) {
  return GetMessageService().Show({LoadResString(textId), GetAppName(), MB_YESNO | MB_ICONQUESTION}) == IDYES;
}

}  // namespace

// Works out the folder and row rules once, then picks the one that fits the id; an id without a
// case is disabled. A new command needs a case here as well as in OnCommand, which refuses
// whatever this function refuses.
bool CWndFSysFrame::IsCommandEnabled(UINT id) const {
  CFsDirEntry* folder = SelectedFolder();
  // SelectedFolder() may give null, which turns off the commands that need a folder. The root
  // passes this rule but not the next one, so it can be renamed or take new folders but can't be
  // deleted, copied or cut.
  const bool folderRule = folder && !IsLockedEntry(folder);
  const bool folderRuleNoRoot = folderRule && !folder->IsRoot();
  const QModelIndexList rows = fileList_->selectionModel()->selectedRows();
  // Every selected row is checked, not only the first: a locked entry anywhere keeps the rule off.
  bool rowsUnlocked = !rows.isEmpty();
  for (const QModelIndex& i : rows)
    if (IsLockedEntry(model_->Entry(i.row()))) rowsUnlocked = false;
  switch (id) {
    case IDC_FS_NEW_FOLDER:
    case IDC_FS_RENAME_FOLDER:
    case IDC_FS_FOLDER_PROPERTIES:
    case IDC_FS_FILTERS:
      return folderRule;
    case IDC_FS_FILE_PROPERTIES:
      return !rows.isEmpty();
    case IDC_FS_RENAME_FILE:
      // Renaming edits the current row, so that row's lock decides here, whereas deleting needs
      // all selected rows unlocked.
      return !rows.isEmpty() && !IsLockedEntry(model_->Entry(fileList_->currentIndex().row()));
    case IDC_FS_RENAME:
      if (placement_) return false;
      // With focusCtrlId_ 1 the folder rule decides, with 2 the file rule; with another value,
      // such as 0, both comparisons fail and the command is off.
      return focusCtrlId_ == 1 ? folderRule : focusCtrlId_ == 2 && IsCommandEnabled(IDC_FS_RENAME_FILE);
    case IDC_FS_PROPERTIES:
      if (placement_) return false;
      return focusCtrlId_ == 1 ? folderRule : focusCtrlId_ == 2 && !rows.isEmpty();
    case IDC_FS_DELETE_FOLDER:
      return folderRuleNoRoot;
    case IDC_FS_DELETE_FILES:
      return rowsUnlocked;
    case IDC_FS_DELETE:
    case IDC_FS_COPY:
    case IDC_FS_CUT:
      if (placement_) return false;
      return focusCtrlId_ == 1 ? folderRuleNoRoot : focusCtrlId_ == 2 && rowsUnlocked;
    case IDC_FS_INSERT:
      return !placement_ && focusCtrlId_ == 1 && folderRule;
    case IDC_FS_PASTE:
      // Needs a filled copy buffer and an unlocked folder selected in the tree, even when Paste()
      // ends up taking currentFolder_ as its target.
      return !placement_ && job_.m_ppCopyBuffer && folderRule;
    case IDC_FS_FS_PROPERTIES:
    case IDC_FS_SET_AUTORUN:
    case IDC_FS_SET_ICON:
    case IDC_FS_SET_VERB:
    case IDC_FS_EDIT_PLACEMENT:
    case IDC_FS_SELECT_ALL:
    case IDC_FS_INVERT_SELECTION:
    case IDC_FS_TOOLBAR:
      return true;
    case IDC_FS_VIEW_JOLIET:
      return !placement_ && GetAppSettings().m_generateJoliet && !job_.m_bJolietOffByOwner;
    case IDC_FS_PLACE_START:
    case IDC_FS_PLACE_END:
    case IDC_FS_MOVE_UP:
    case IDC_FS_MOVE_DOWN:
      return placement_;
    case IDC_FS_CHECK:
      return !job_.IsEmpty();
    case IDC_FS_VERIFY:
      return !job_.IsEmpty() && HasDiscVerifyCommand();
    case IDC_FS_BOOT:
      return job_.CanEditBootProperties();
    case IDC_FS_IMPORT_SESSION:
      return !placement_ && (job_.m_wTypeCode == 1 || job_.m_wTypeCode == 17) && job_.CanImportSession();
    case IDC_FS_PREVIEW:
      return job_.CanPreview();
    case IDC_FS_LAYERLAP:
      return job_.CanSpan(TRUE);
    case IDC_FS_FIND:
    case IDC_FS_FIND_NEXT:
      // The search sets out from the selected entry, so without a selection there is nothing to
      // start from.
      return !placement_ && !SelectedEntries().empty();
    default:
      return false;
  }
}

// The ancestor test is needed because an inline name editor, or a view's viewport, is a child
// widget that holds the focus in place of the view itself. No focus widget at all counts as no
// focus.
bool CWndFSysFrame::ViewHasFocus() const {
  QWidget* focus = QApplication::focusWidget();
  for (QWidget* view : {static_cast<QWidget*>(folderTree_), static_cast<QWidget*>(fileList_),
                        static_cast<QWidget*>(priorityTree_), static_cast<QWidget*>(placementList_)})
    if (focus && (focus == view || view->isAncestorOf(focus))) return true;
  return false;
}

// Returns true once an id was dispatched, even if the handler then gave up or the user cancelled
// its dialog. False means that nothing was run.
bool CWndFSysFrame::OnCommand(UINT id) {
  // The keys that act on the focused view act on nothing while none of the editor's views has the focus.
  static constexpr UINT kFocusKeys[] = {IDC_FS_RENAME, IDC_FS_PROPERTIES, IDC_FS_DELETE, IDC_FS_INSERT,
                                        IDC_FS_COPY,   IDC_FS_CUT,        IDC_FS_PASTE,  IDC_FS_SELECT_ALL};
  // Applies to keys only: the same id from a menu passes without the focus test. Otherwise a
  // Delete or Copy key meant for another control would act on the editor's selection.
  if (GetCommandRouter().CurrentCode() == CN_ACCELERATOR && std::ranges::count(kFocusKeys, id) && !ViewHasFocus())
    return false;
  if (!IsCommandEnabled(id)) return false;
  switch (id) {
    case IDC_FS_SET_AUTORUN:
    case IDC_FS_SET_ICON:
    case IDC_FS_SET_VERB:
      // Relies on the three ids being consecutive in the order of these cases: the first then
      // gives page 1, the second 2 and the third 3.
      SetAsAutorun(int(id - IDC_FS_SET_AUTORUN) + 1);
      break;
    case IDC_FS_NEW_FOLDER:
    case IDC_FS_INSERT:
      NewFolder();
      break;
    case IDC_FS_RENAME_FOLDER:
      RenameFolder();
      break;
    case IDC_FS_RENAME_FILE:
      RenameFile();
      break;
    case IDC_FS_RENAME:
      if (focusCtrlId_ == 1) RenameFolder();
      else RenameFile();
      break;
    case IDC_FS_FOLDER_PROPERTIES:
      FolderProperties();
      break;
    case IDC_FS_FILTERS:
      Filters();
      break;
    case IDC_FS_FILE_PROPERTIES:
      FileProperties();
      break;
    case IDC_FS_PROPERTIES:
      if (focusCtrlId_ == 1) FolderProperties();
      else FileProperties();
      break;
    case IDC_FS_DELETE_FOLDER:
      DeleteFolder();
      break;
    case IDC_FS_DELETE_FILES:
      DeleteFiles();
      break;
    case IDC_FS_DELETE:
      if (focusCtrlId_ == 1) DeleteFolder();
      else DeleteFiles();
      break;
    case IDC_FS_COPY:
      Copy();
      break;
    case IDC_FS_CUT:
      Cut();
      break;
    case IDC_FS_PASTE:
      Paste();
      break;
    case IDC_FS_FS_PROPERTIES:
      FileSystemProperties();
      break;
    case IDC_FS_LAYERLAP:
      RunLayerlapSettings(this);
      break;
    case IDC_FS_EDIT_PLACEMENT:
      TogglePlacementMode();
      break;
    case IDC_FS_VIEW_JOLIET:
      job_.SetJolietView(!job_.m_bJolietView);
      // Read back from the job after the switch, so the stored setting follows what the job really
      // holds and not what was asked for.
      GetAppSettings().m_viewJoliet = job_.m_bJolietView;
      break;
    case IDC_FS_PLACE_START:
      MovePlacementSelection(0);
      break;
    case IDC_FS_PLACE_END:
      MovePlacementSelection(-2);
      break;
    case IDC_FS_MOVE_UP:
      MoveUpDown(-1);
      break;
    case IDC_FS_MOVE_DOWN:
      MoveUpDown(1);
      break;
    case IDC_FS_CHECK:
      Check();
      break;
    case IDC_FS_VERIFY:
      RunDiscVerifyCommand(job_);
      break;
    case IDC_FS_BOOT:
      if (ShowBootProperties()) job_.Changed();
      break;
    case IDC_FS_IMPORT_SESSION:
      if (ImportSessionCommand(job_) && folderTree_->topLevelItemCount()) {
        folderTree_->topLevelItem(0)->setExpanded(true);  // the previous session's folders show
        RefreshFileList();
      }
      break;
    case IDC_FS_PREVIEW:
      if (PreviewDataDisc(job_) == PREVIEW_LAYOUT_ERRORS) Check();  // shows what keeps the layout from being made
      break;
    case IDC_FS_FIND:
      Find();
      break;
    case IDC_FS_FIND_NEXT:
      FindNextMatch();
      break;
    case IDC_FS_TOOLBAR:
      // Both statements need toolbar_ as it was before the change. If the toolbar were removed or
      // created first, the setting would record the opposite state.
      GetAppSettings().m_isoToolbar = toolbar_ ? FALSE : TRUE;
      if (toolbar_) RemoveToolbar();
      else CreateToolbar();
      break;
    case IDC_FS_SELECT_ALL:
      if (placement_) placementList_->selectAll();
      else fileList_->selectAll();
      break;
    case IDC_FS_INVERT_SELECTION:
      if (placement_) {
        for (int i = 0; i < placementList_->topLevelItemCount(); ++i)
          placementList_->topLevelItem(i)->setSelected(!placementList_->topLevelItem(i)->isSelected());
      } else {
        // The range has to span all columns, because selectedRows() counts a row only when each of
        // its columns is selected.
        const QItemSelection all(model_->index(0, 0), model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
        fileList_->selectionModel()->select(all, QItemSelectionModel::Toggle);
      }
      break;
    default:
      return false;
  }
  // A command can change the mode, the selection or the job, so the buttons' states are worked out
  // anew after each dispatched id.
  UpdateToolbar();
  return true;
}

// States are taken once, while the menu is built, so it has to be built anew for each showing. The
// frame is the Qt parent and deletes the menu at the latest when it goes itself.
QMenu* CWndFSysFrame::BuildContextMenu(bool fileList) {
  auto* menu = new QMenu(this);
  auto add = [&](UINT id, UINT text) {
    QAction* a = menu->addAction(Res(text));
    a->setEnabled(IsCommandEnabled(id));
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  };
  if (fileList) {
    add(IDC_FS_RENAME_FILE, IDS_ED_MENU_RENAME);
    add(IDC_FS_DELETE_FILES, IDS_ED_MENU_DELETE);
    menu->addSeparator();
    add(IDC_FS_COPY, IDS_ED_MENU_COPY);
    add(IDC_FS_CUT, IDS_ED_MENU_CUT);
    menu->addSeparator();
    add(IDC_FS_FILE_PROPERTIES, IDS_ED_MENU_PROPERTIES);
    menu->addSeparator();
    QMenu* autorun = menu->addMenu(Res(IDS_AR_POPUP));
    autorun->setObjectName("autorunMenu");
    // IsCommandEnabled answers true for the three autorun ids at all times, so the state of the
    // submenu is what keeps them out of reach when no suitable row has the focus.
    autorun->setEnabled(AutorunPopupEnabled());
    for (auto [id, text] : {std::pair{IDC_FS_SET_AUTORUN, IDS_AR_SET_PROGRAM}, std::pair{IDC_FS_SET_ICON, IDS_AR_SET_ICON},
                            std::pair{IDC_FS_SET_VERB, IDS_AR_SET_VERB}}) {
      QAction* a = autorun->addAction(Res(text));
      a->setObjectName(QString("cmd%1").arg(id));
      connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    }
    return menu;
  }
  add(IDC_FS_NEW_FOLDER, IDS_ED_MENU_NEW_FOLDER);
  CFsDirEntry* folder = SelectedFolder();
  // On the root the same command edits the volume label, hence the other text. Without a selected
  // folder the plain text is used and the item is disabled.
  add(IDC_FS_RENAME_FOLDER, folder && folder->IsRoot() ? IDS_ED_VOLUME_LABEL : IDS_ED_MENU_RENAME);
  add(IDC_FS_DELETE_FOLDER, IDS_ED_MENU_DELETE);
  menu->addSeparator();
  add(IDC_FS_COPY, IDS_ED_MENU_COPY);
  add(IDC_FS_CUT, IDS_ED_MENU_CUT);
  add(IDC_FS_PASTE, IDS_ED_MENU_PASTE);
  menu->addSeparator();
  add(IDC_FS_VIEW_JOLIET, IDS_ED_MENU_VIEW_JOLIET);
  add(IDC_FS_EDIT_PLACEMENT, IDS_ED_MENU_PLACEMENT);
  add(IDC_FS_CHECK, IDS_ED_MENU_CHECK);
  add(IDC_FS_FS_PROPERTIES, IDS_ED_MENU_FS_PROPERTIES);
  menu->addSeparator();
  add(IDC_FS_FILTERS, IDS_ED_MENU_FILTERS);
  add(IDC_FS_FOLDER_PROPERTIES, IDS_ED_MENU_PROPERTIES);
  return menu;
}

// --- handlers ---

void CWndFSysFrame::NewFolder() {
  CFsDirEntry* parent = SelectedFolder();
  QTreeWidgetItem* parentItem = folderTree_->currentItem();
  if (!parent || !parentItem || IsLockedEntry(parent)) return;
  // The entry is already in the job's tree when this returns, so each later way out has to keep it
  // or delete it.
  CFsDirEntry* made = AddNewFolder(parent);
  if (!made) return;
  // Expanded once it has the child: the view leaves a folder without children closed.
  FillChildren(parentItem);
  // DeleteFolder() hides the indicator once a folder has lost its last subfolder, so it must be
  // switched on again here.
  parentItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  parentItem->setExpanded(true);
  QTreeWidgetItem* item = SelectFolderItem(made);
  if (!item) {
    delete made;  // not shown in this view: the folder goes again
    return;
  }
  job_.Changed();
  // Comes last because it only opens the inline editor: the folder already exists under its
  // initial name and the job knows about it before the user types.
  folderTree_->editItem(item, 0);
}

// Opens the inline editor and returns before any name has changed, which is why the job isn't told
// of a change here.
void CWndFSysFrame::RenameFolder() {
  if (QTreeWidgetItem* item = folderTree_->currentItem()) folderTree_->editItem(item, 0);
}

void CWndFSysFrame::RenameFile() {
  const QModelIndex current = fileList_->currentIndex();
  // Editing goes to column 0 of the current row, whichever column the current index is in.
  if (current.isValid()) fileList_->edit(model_->index(current.row(), 0));
}

void CWndFSysFrame::DeleteFolder() {
  CFsDirEntry* folder = SelectedFolder();
  QTreeWidgetItem* item = folderTree_->currentItem();
  if (!folder || !item || folder->IsRoot() || IsLockedEntry(folder)) return;
  if (GetAppSettings().m_confirmDirDelete && !Ask(IDS_ED_CONFIRM_DIR_DELETE)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Fetched before the deletion, since folder must not be used once DeleteEntries() has run.
  CFsDirEntry* parent = folder->GetParent();
  // If the list shows something inside the doomed folder, its rows go first and the parent takes
  // over. For example, with /A/B shown and /A deleted, the list ends up showing the folder that
  // held /A.
  if (currentFolder_ && currentFolder_->IsWithin(folder)) {
    model_->Clear();
    currentFolder_ = parent;
  }
  QTreeWidgetItem* parentItem = item->parent();
  // Has to run while the item still exists, before the delete below takes it and its children
  // away.
  ForgetItems(item);
  {
    // Deleting the current item makes the tree choose another one and signal it, which would start
    // handlers in the middle of the removal. The earlier blocking state is put back, not simply
    // false, in case signals were already blocked.
    const bool blocked = folderTree_->blockSignals(true);
    delete item;
    folderTree_->blockSignals(blocked);
  }
  DeleteEntries(job_, {folder});
  if (parentItem) {
    folderTree_->setCurrentItem(parentItem);
    // Counts the subfolders linked in the view now shown (Joliet or ISO), so a parent whose
    // remaining subfolders are all excluded from this view gets no expander.
    parentItem->setChildIndicatorPolicy(parent->CountLinkedSubdirs(joliet_) > 0 ? QTreeWidgetItem::ShowIndicator
                                                                               : QTreeWidgetItem::DontShowIndicator);
  }
  FillFileList();
  QApplication::restoreOverrideCursor();
  folderTree_->setFocus();
  job_.Changed();
}

void CWndFSysFrame::DeleteFiles() {
  // Collected before anything is cleared, because row numbers mean nothing once the model is
  // empty.
  std::vector<CFsEntry*> entries;
  for (const QModelIndex& i : fileList_->selectionModel()->selectedRows())
    if (CFsFileEntry* f = model_->Entry(i.row())) entries.push_back(f);
  if (entries.empty()) return;
  // One file goes without a question; two or more are asked about if the setting is on. Refusing
  // leaves both list and job untouched.
  if (entries.size() > 1 && GetAppSettings().m_confirmFileDelete && !Ask(IDS_ED_CONFIRM_FILE_DELETE)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  model_->Clear();  // no row keeps an entry that goes
  DeleteEntries(job_, entries);
  FillFileList();
  QApplication::restoreOverrideCursor();
  job_.Changed();
  fileList_->setFocus();
}

void CWndFSysFrame::Copy() {
  if (placement_) return;
  // Copying leaves the disc's content as it is, so no change is reported.
  CopyEntries(job_, SelectedEntries());
}

void CWndFSysFrame::Cut() {
  // If copying fails, nothing is deleted; otherwise the entries would be lost without a copy to
  // paste.
  if (!CopyEntries(job_, SelectedEntries())) return;
  // The folder goes without the question; several files are still asked about.
  BOOL& confirm = GetAppSettings().m_confirmDirDelete;
  // confirm refers to the live setting, so the user's choice must be put back afterwards. That
  // also happens when the delete handler returns early.
  const BOOL saved = confirm;
  confirm = FALSE;
  if (focusCtrlId_ == 1) DeleteFolder();
  else DeleteFiles();
  confirm = saved;
}

void CWndFSysFrame::Paste() {
  if (placement_ || !job_.m_ppCopyBuffer) return;
  CFsDirEntry* target = nullptr;
  const std::vector<CFsEntry*> selection = SelectedEntries();
  // The first selected entry is the target if it is a folder. With files selected in the list, the
  // paste goes into the folder the list shows.
  if (!selection.empty() && selection.front()->IsDirectory()) target = static_cast<CFsDirEntry*>(selection.front());
  if (!target) target = currentFolder_;
  if (!target || IsLockedEntry(target)) return;
  model_->Clear();
  PasteEntries(job_, target);
  FillFileList();
  job_.Changed();
  ReexpandFolder(target);
}

void CWndFSysFrame::Check() {
  CString text;
  // Code 0 means the layout could be made, and text then holds the message to show. Other codes
  // lead to the conflict dialog or to a message with the number.
  const int code = job_.CheckLayout(text);
  if (code == 0) {
    GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONINFORMATION});
    // The project window shows the size just computed.
    QTimer::singleShot(0, qApp, [] { GetCommandRouter().Execute(IDC_FS_REFRESH_TIME); });
    return;
  }
  VIOLATION* head = GetFSysViolations();
  // The dialog opens for a list of at least two nodes; an empty list or a single node gets the
  // message with the code instead.
  if (head && head->next) {
    CResolveConflictDlg dlg(head, this);
    dlg.DoModal();
    if (dlg.EntriesChanged()) job_.Changed();
    return;
  }
  char line[256];
  // The resource text serves as the format and must take exactly one int. A result longer than 255
  // characters is cut to fit.
  std::snprintf(line, sizeof line, LoadResString(IDS_ED_FORMATTER_ERROR).c_str(), code);
  GetMessageService().Show({line, GetAppName(), MB_OK | MB_ICONEXCLAMATION});
}

void CWndFSysFrame::FolderProperties() {
  CFsDirEntry* folder = SelectedFolder();
  if (!folder) return;
  // The root has no folder sheet of its own: its properties are those of the whole file system.
  if (folder->IsRoot()) {
    FileSystemProperties();
    return;
  }
  const int result = RunFolderPropertySheet(job_, folder, this);
  (void)result;
  // The nodes follow the exclusion flags whatever the sheet's result.
  RelinkByFilters(folder);
  CFsDirEntry* parent = folder->GetParent();
  ReexpandFolder(parent);
  // A folder just excluded from the view shown has no node left there, so its parent is selected.
  // Otherwise the node is looked up afresh and takes the name that belongs to this view.
  if (folder->TestFlags(joliet_ ? FSE_NOJOLIET : FSE_NOISO)) SelectFolderItem(parent);
  else if (QTreeWidgetItem* item = SelectFolderItem(folder, false))
    item->setText(0, QString::fromStdString(joliet_ ? folder->GetJolietName() : folder->GetIsoName()));
  // The folder's filters may have been edited on the sheet: the list shows what they left.
  FillFileList();
  job_.Changed();
}

void CWndFSysFrame::FileProperties() {
  std::vector<CFsEntry*> entries;
  for (const QModelIndex& i : fileList_->selectionModel()->selectedRows())
    if (CFsFileEntry* f = model_->Entry(i.row())) entries.push_back(f);
  if (entries.empty()) return;
  // Unlike the folder sheet, a cancelled file sheet ends here, with no relinking and no change
  // reported.
  if (RunFilePropertySheet(job_, entries, this) != IDOK) return;
  for (CFsEntry* e : entries) RelinkByFilters(e);
  // The rows are made again from the entries, so no row number collected before the sheet is used.
  FillFileList();
  // The entries outlive the rebuilt rows, so the same files can be selected again by pointer.
  SelectListRows(entries);
  job_.Changed();
}

bool CWndFSysFrame::FileSystemProperties() {
  // Noted before the sheet opens, for the comparison afterwards. If an attached HFS part is
  // removed and the sheet then cancelled, ok is false but hfsRemoved is true: the view is
  // refreshed, the job is told, and the result is still false.
  const bool hfsAttached = job_.m_bHfsAttached, hfsShared = job_.m_bHfsShared;
  const bool ok = RunFileSystemPropertySheet(job_, this) == IDOK;
  // The HFS page's Remove buttons act at once: what they took is gone however the sheet ended.
  const bool hfsRemoved = hfsAttached != bool(job_.m_bHfsAttached) || hfsShared != bool(job_.m_bHfsShared);
  if (!ok && !hfsRemoved) return false;
  UpdateRootItemText();
  // joliet_ is what the view was built for. If the sheet switched the job to the other name space,
  // the tree has to be rebuilt before the list is filled.
  if (joliet_ != bool(job_.m_bJolietView)) RebuildView();
  FillFileList();
  job_.Changed();
  return ok;
}

namespace {

// The autorun text as it stands, to tell whether the sheet changed it.
std::string StoredText(const char* path) {
  std::string text;
  ReadRegularFile(path, 1u << 20, text);
  return text;
}

}  // namespace

// The current row can stay current after it was deselected, so both are tested. A user's own
// autorun file in the job, or two or more discs, also turns the submenu off.
bool CWndFSysFrame::AutorunPopupEnabled() const {
  const QModelIndex focused = fileList_->currentIndex();
  return focused.isValid() && fileList_->selectionModel()->isRowSelected(focused.row(), QModelIndex()) &&
         model_->Entry(focused.row()) && !job_.FindUserAutorunFile() && job_.m_nDiscCount < 2;
}

void CWndFSysFrame::SetAsAutorun(int page) {
  const QModelIndex focused = fileList_->currentIndex();
  if (!focused.isValid() || !fileList_->selectionModel()->isRowSelected(focused.row(), QModelIndex())) return;
  CFsFileEntry* entry = model_->Entry(focused.row());
  if (!entry) return;
  // Compares the text before and after instead of trusting that an edit took place. With no file
  // before and a written one after, the empty text differs from the new one and the list is
  // refreshed.
  const std::string before = !job_.m_szAutorunTempFile.empty() ? StoredText(job_.m_szAutorunTempFile.c_str()) : std::string();
  const BOOL wasOn = job_.m_bAutorun;
  job_.EditAutorun(entry, page);
  const std::string after = !job_.m_szAutorunTempFile.empty() ? StoredText(job_.m_szAutorunTempFile.c_str()) : std::string();
  if (before == after && wasOn == job_.m_bAutorun) return;
  FillFileList();
  job_.Changed();
}

void CWndFSysFrame::Find() {
  CFindDlg dlg(this);
  dlg.m_strFind = FindNextPattern();
  // An empty pattern must stop here: FindNextMatch() calls Find() when there is none, so going on
  // would make the two call each other again and again.
  if (dlg.DoModal() != IDOK || dlg.m_strFind.empty()) return;
  // Forgets the last match, so a new pattern is searched from the current selection and not from
  // where the old search stood.
  GetFindNext().Reset();
  FindNextPattern() = dlg.m_strFind;
  FindNextMatch();
}

void CWndFSysFrame::FindNextMatch() {
  const std::vector<CFsEntry*> selection = SelectedEntries();
  if (FindNextPattern().empty()) {
    Find();
    return;
  }
  CFsEntry* current = selection.empty() ? nullptr : selection.front();
  // The last match still selected: the walk goes on from where it stands, past that match.
  if (current && current == GetFindNext().GetLastFound() && GetFindNext().GetStartFolder())
    current = GetFindNext().GetStartFolder();
  // current goes in as the starting point and comes back as the match. The last argument is 1 for
  // the Joliet view and 0 for ISO.
  if (!GetFindNext().Find(FindNextPattern(), &current, joliet_ ? 1 : 0) || !current) return;
  if (current->IsDirectory()) {
    SelectFolderItem(static_cast<CFsDirEntry*>(current));
    folderTree_->setFocus();
    // Set by hand so that Rename, Delete and the like act on the view that now holds the match.
    focusCtrlId_ = 1;
    return;
  }
  if (!SelectFolderItem(current->GetParent())) return;
  // The list is filled right here, so a refresh still pending is stopped before it can fill the
  // list again and lose the row selected below.
  refreshTimer_->stop();
  currentFolder_ = current->GetParent();
  FillFileList();
  SelectListRow(current, true, false);
  fileList_->setFocus();
  focusCtrlId_ = 2;
}

void CWndFSysFrame::Filters() {
  CFsDirEntry* folder = SelectedFolder();
  if (!folder || IsLockedEntry(folder)) return;
  FilterDlg dlg(folder, this);
  if (dlg.DoModal() != IDOK) return;
  // The rows go before the filters change what the folder holds, and are made anew from the
  // result.
  model_->Clear();
  folder->ApplyFilters(TRUE);
  FillFileList();
  job_.Changed();
}
