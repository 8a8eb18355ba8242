/*
 * Shows a file system job in two panes, folders beside files or, in placement mode, levels beside
 * the placement list, and turns edits and drags into changes of the job. Tree items hold raw entry
 * addresses and folders point back at their items, so TreeGoing or EntriesGoing has to run before
 * entries are moved or deleted, and RebuildView fills the views again. Folder items get their
 * children when expanded and lose them when collapsed. Work that would change a view during its
 * own event, such as a drop, is put off with a zero timer and checks again what is still shown.
 */
#include "CWndFSysFrame.h"
#include "QtText.h"
#include "LayerlapDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "AutorunPages.h"
#include "AppSettings.h"
#include "BootImageInfo.h"
#include "BootPropertiesSheet.h"
#include "ResolveConflictDlg.h"
#include "CCDJobFSys.h"
#include "DragAutoScroll.h"
#include "DragInfo.h"
#include "DropPayload.h"
#include "EditorTextIds.h"
#include "EntryPropertySheets.h"
#include "AppMessages.h"
#include "FSysEditing.h"
#include "FileListModel.h"
#include "FsEntry.h"
#include "FsSort.h"
#include "HostCallbacks.h"
#include "NameRules.h"
#include "ResStrings.h"
#include "SessionImportJob.h"
#include "TextFormat.h"
#include "ZebPlugin.h"
#include "rawdisk.h"

namespace {

// The role holds an entry's address as a quintptr in the folder tree, but a level number as an int
// in the priority tree, so a reader has to know which tree the item came from.
constexpr int kEntryRole = Qt::UserRole + 1;


// Folder items carry their entry; dragging them carries the entries.
class EntryTreeWidget : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  QStringList mimeTypes() const override { return {QString::fromLatin1(kFsEntriesMime)}; }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    std::vector<CFsEntry*> entries;
    for (QTreeWidgetItem* i : items)
      if (auto* e = reinterpret_cast<CFsEntry*>(i->data(0, kEntryRole).value<quintptr>())) entries.push_back(e);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kFsEntriesMime), EncodeEntries(entries));
    return mime;
  }
};

// The placement list: dragging its rows carries the selected entries.
class PlacementListWidget : public QTreeWidget {
 public:
  PlacementListWidget(CWndFSysFrame* frame, QWidget* parent) : QTreeWidget(parent), frame_(frame) {}

 protected:
  QStringList mimeTypes() const override { return {QString::fromLatin1(kFsEntriesMime)}; }
  // The items passed in are ignored: SelectedEntries maps the selected rows to entries by their
  // position in the list, so nothing has to be stored in the items for a drag.
  QMimeData* mimeData(const QList<QTreeWidgetItem*>&) const override {
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kFsEntriesMime), EncodeEntries(frame_->SelectedEntries()));
    return mime;
  }

 private:
  CWndFSysFrame* frame_;
};

// In-place edits: the length limit of the view, the volume label on the root, and the names checked by
// the frame instead of being written into the item.
class FolderEditDelegate : public QStyledItemDelegate {
 public:
  FolderEditDelegate(CWndFSysFrame* frame, QTreeWidget* tree) : QStyledItemDelegate(tree), frame_(frame), tree_(tree) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    // The root's edit holds the volume label and not a folder name, hence its own limit of 32
    // characters in place of the frame's.
    if (edit) edit->setMaxLength(IsRoot(index) ? 32 : frame_->EditLimit(true));
    return edit;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit && IsRoot(index)) {
      // The root item displays its name and the label joined together. The edit starts from the
      // label alone, otherwise the joined text would be taken as the new label.
      edit->setText(QString::fromUtf8(GetIsoVolumeLabel(GetCurrentFSysJob() && GetCurrentFSysJob()->m_bJolietView)));
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // The typed text goes to the frame and not into the model. EndFolderEdit sets the item's text
    // after a successful rename, so a refused name leaves the old one on display.
    if (edit) frame_->EndFolderEdit(tree_->itemFromIndex(index), edit->text().toStdString());
  }

 private:
  bool IsRoot(const QModelIndex& index) const { return !index.parent().isValid(); }
  CWndFSysFrame* frame_;
  QTreeWidget* tree_;
};

class FileEditDelegate : public QStyledItemDelegate {
 public:
  // Unlike the folder delegate this one keeps the default setModelData: the text goes to the list
  // model, whose rename handler, set in BuildWidgets, accepts or refuses it.
  FileEditDelegate(CWndFSysFrame* frame, QObject* parent) : QStyledItemDelegate(parent), frame_(frame) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    if (edit) edit->setMaxLength(frame_->EditLimit(false));
    return edit;
  }

 private:
  CWndFSysFrame* frame_;
};

// Local files of a URL list as file payloads, one per folder they come from.
DropPayloads BuildUrlPayloads(const QList<QUrl>& urls) {
  // URLs that are not local files, such as a web page dragged from a browser, are left out.
  std::vector<CString> paths;
  for (const QUrl& u : urls)
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  return BuildFileDropPayloads(paths);
}

}  // namespace

CWndFSysFrame::CWndFSysFrame(CCDJobFSys& job, QWidget* parent) : QWidget(parent), job_(job) {
  setObjectName("CWndFSysFrame");
  // The views work from this copy and not from the job's flag. RebuildView reads the flag again,
  // so items, names and filters all belong to one view until then.
  joliet_ = job_.m_bJolietView;
  BuildWidgets();
}

CWndFSysFrame::~CWndFSysFrame() {
  // The position is kept as a share of the width: panes of 300 and 700 pixels give 0.3. A splitter
  // whose sizes add up to zero is skipped, which avoids a division by zero and keeps the earlier
  // setting.
  const QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2 && sizes[0] + sizes[1] > 0)
    GetAppSettings().m_isoSplitter = float(sizes[0]) / float(sizes[0] + sizes[1]);
  // The folders still point at their tree items here; TreeGoing clears those pointers before the
  // items are destroyed with the widget.
  TreeGoing();
  // The job's pointers are cleared just when they name this frame, so a frame that has been put in
  // its place stays registered.
  if (job_.m_pFrame == this) job_.m_pFrame = nullptr;
  if (job_.m_pWnd == this) job_.m_pWnd = nullptr;
}

void CWndFSysFrame::BuildWidgets() {
  autoScroll_ = new DragAutoScroll(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter_);
  left_ = new QStackedWidget(splitter_);
  right_ = new QStackedWidget(splitter_);

  folderTree_ = new EntryTreeWidget(left_);
  folderTree_->setObjectName("folderTree");
  folderTree_->setHeaderHidden(true);
  folderTree_->setSelectionMode(QAbstractItemView::SingleSelection);
  folderTree_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  folderTree_->setItemDelegate(new FolderEditDelegate(this, folderTree_));
  folderTree_->setDragEnabled(true);
  folderTree_->setAcceptDrops(true);
  folderTree_->setDragDropMode(QAbstractItemView::DragDrop);
  // Two filters are needed: drag and drop events arrive at the viewport, focus events at the tree
  // itself. eventFilter tells them apart by the watched object.
  folderTree_->viewport()->installEventFilter(this);
  folderTree_->installEventFilter(this);
  folderTree_->setContextMenuPolicy(Qt::CustomContextMenu);
  left_->addWidget(folderTree_);

  priorityTree_ = new QTreeWidget(left_);
  priorityTree_->setObjectName("priorityTree");
  priorityTree_->setHeaderHidden(true);
  priorityTree_->setAcceptDrops(true);
  priorityTree_->viewport()->installEventFilter(this);
  priorityTree_->installEventFilter(this);
  left_->addWidget(priorityTree_);

  model_ = new FileListModel(this);
  model_->SetRenameHandler([this](CFsFileEntry* e, const CString& text) {
    // AfterRename runs before the result is looked at, because a refused name can also have asked
    // a question that took the focus and the status line.
    const bool renamed = RenameFromEdit(e, text.c_str());
    AfterRename(fileList_);
    if (!renamed) return false;
    // The node of the view follows the folder's filters.
    const BOOL pass = PassesFilters(e->GetParent(), e);
    // The new name may match the folder's filters differently from the old one, so the link is set
    // or removed afresh. An entry excluded from this view stays unlinked even when its name
    // passes.
    const BOOL excluded = e->TestFlags(joliet_ ? FSE_NOJOLIET : FSE_NOISO);
    if (pass && !excluded) e->Link(joliet_ ? FSL_JOLIET : FSL_ISO);
    else e->Unlink(joliet_ ? FSU_JOLIET : FSU_ISO);
    job_.Changed();
    // The handler runs inside the model's own edit. Sorting at once would move the rows under it,
    // so it waits for the event loop.
    QTimer::singleShot(0, this, [this] { SortFileList(); });
    return true;
  });
  fileList_ = new QTableView(right_);
  fileList_->setObjectName("fileList");
  fileList_->setModel(model_);
  fileList_->setItemDelegate(new FileEditDelegate(this, fileList_));
  fileList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileList_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  fileList_->setShowGrid(false);
  fileList_->setWordWrap(false);
  fileList_->verticalHeader()->hide();
  fileList_->verticalHeader()->setDefaultSectionSize(fileList_->fontMetrics().height() + 4);
  fileList_->horizontalHeader()->setSectionsClickable(true);
  fileList_->horizontalHeader()->setHighlightSections(false);
  fileList_->setDragEnabled(true);
  fileList_->setAcceptDrops(true);
  fileList_->setDragDropMode(QAbstractItemView::DragDrop);
  fileList_->viewport()->installEventFilter(this);
  fileList_->installEventFilter(this);
  fileList_->setContextMenuPolicy(Qt::CustomContextMenu);
  const int avg = std::max(5, fileList_->fontMetrics().averageCharWidth());
  const int widths[6] = {15, 9, 6, 20, 15, 20};
  // With an average character 7 pixels wide the first column gets (15 + 2) * 7 = 119 pixels; the
  // floor of 5 keeps the columns visible with a tiny font.
  for (int c = 0; c < 6; ++c) fileList_->setColumnWidth(c, (widths[c] + 2) * avg);  // room for the margins
  right_->addWidget(fileList_);

  placementList_ = new PlacementListWidget(this, right_);
  placementList_->setObjectName("placementList");
  placementList_->setRootIsDecorated(false);
  placementList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  placementList_->setHeaderLabels({Res(IDS_ED_COL_FILE), Res(IDS_ED_COL_BLOCK), Res(IDS_ED_COL_PATH)});
  placementList_->setColumnWidth(0, 30 * avg);
  placementList_->setColumnWidth(1, 20 * avg);
  placementList_->installEventFilter(this);
  placementList_->setDragEnabled(true);
  placementList_->setAcceptDrops(true);
  placementList_->setDragDropMode(QAbstractItemView::DragDrop);
  placementList_->viewport()->installEventFilter(this);
  right_->addWidget(placementList_);

  // A saved share of 0 or 1 would open with one pane squeezed to nothing, hence the clamp. The two
  // sizes are proportions that the splitter scales to its real width: 0.25 gives 250 to 750.
  const float ratio = std::clamp(GetAppSettings().m_isoSplitter, 0.05f, 0.95f);
  splitter_->setSizes({int(ratio * 1000), int((1 - ratio) * 1000)});

  // Walking through the tree with the arrow keys restarts this timer at every folder, so the file
  // list is filled once the selection has rested for 300 ms. DropEntries sets suspendRefresh_ to
  // keep a late timeout from reading entries that are being moved.
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setSingleShot(true);
  refreshTimer_->setInterval(300);
  connect(refreshTimer_, &QTimer::timeout, this, [this] {
    if (!suspendRefresh_) FillFileList();
  });
  connect(folderTree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    refreshTimer_->stop();
    // The current folder changes at once while the list still shows the old folder's rows until
    // the timer fires. Code that needs both to agree calls FillFileList itself, as FolderAdded
    // does.
    currentFolder_ = FolderOf(item);
    refreshTimer_->start();
    UpdateToolbar();
  });
  connect(folderTree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { FillChildren(item); });
  connect(folderTree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { DropChildren(item); });
  connect(fileList_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // A second click on the same column reverses the order; a click on another column keeps the
    // present direction.
    if (column == sortColumn_) sortAscending_ = !sortAscending_;
    sortColumn_ = column;
    SortFileList();
  });
  connect(fileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] {
            UpdateSelectionStatus();
            UpdateToolbar();
          });
  connect(folderTree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = folderTree_->itemAt(at);
    if (!item) return;
    folderTree_->setCurrentItem(item);
    // The id is set by hand because SelectedEntries reads it to choose between tree and list, and
    // the menu's commands have to act on the view that was clicked.
    focusCtrlId_ = 1;
    QMenu* menu = BuildContextMenu(false);
    menu->exec(folderTree_->viewport()->mapToGlobal(at));
    delete menu;
  });
  connect(fileList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = fileList_->indexAt(at);
    if (placement_ || !index.isValid()) return;
    // A right click on a selected row keeps the whole selection for the menu; on an unselected row
    // that row becomes the selection.
    if (!fileList_->selectionModel()->isRowSelected(index.row(), QModelIndex()))
      fileList_->selectRow(index.row());
    focusCtrlId_ = 2;
    QMenu* menu = BuildContextMenu(true);
    menu->exec(fileList_->viewport()->mapToGlobal(at));
    delete menu;
  });
  connect(priorityTree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Clearing the tree reports a null item; it is ignored, so the last level stays the current
    // one.
    if (!item) return;
    currentPriority_ = item->data(0, kEntryRole).toInt();
    FillPlacementList(currentPriority_);
  });
}

bool CWndFSysFrame::eventFilter(QObject* watched, QEvent* event) {
  if (!placementList_) return QWidget::eventFilter(watched, event);  // still being built
  if (event->type() == QEvent::FocusIn) {
    if (watched == folderTree_) focusCtrlId_ = 1;
    else if (watched == fileList_) focusCtrlId_ = 2;
    else if (watched == priorityTree_) focusCtrlId_ = 4;
    else if (watched == placementList_) focusCtrlId_ = 5;
  }
  // The focus gone to another pane: the editor's commands no longer act on the view it left.
  if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
      (watched == folderTree_ || watched == fileList_ || watched == priorityTree_ || watched == placementList_)) {
    // Focus that went to another window, such as a message box, or to a child of this frame, such
    // as an in-place editor, leaves the id alone. So does an opened popup menu, whose focus reason
    // is excluded above.
    QWidget* now = QApplication::focusWidget();
    if (now && now->window() == window() && !isAncestorOf(now)) focusCtrlId_ = 0;
  }
  // The handlers return true for the drags and drops they answer, which keeps the Qt views from
  // moving or inserting items on their own. Other events, DragLeave among them, return false and
  // go on to the view.
  if (watched == placementList_->viewport()) return PlacementDragEvent(event);
  if (watched == priorityTree_->viewport()) return LevelsDragEvent(event);
  if (watched == folderTree_->viewport()) return TreeDragEvent(event);
  if (watched == fileList_->viewport()) return ListDragEvent(event);
  return QWidget::eventFilter(watched, event);
}

bool CWndFSysFrame::IsUrlDrag(const QMimeData* mime) const {
  // The editor's own format wins over URLs when a drag carries both. In placement mode files from
  // outside do not count as a URL drag, and the handlers then refuse them for lacking the entry
  // format.
  return !mime->hasFormat(kFsEntriesMime) && mime->hasUrls() && !placement_;
}

bool CWndFSysFrame::UrlDragMove(QWidget* view, QDragMoveEvent* e) {
  // Files from the source browser or another program: the job decides.
  const QPoint global = view->mapToGlobal(e->position().toPoint());
  const DropPayloads payloads = BuildUrlPayloads(e->mimeData()->urls());
  // Every payload has to be accepted, so files from two folders are refused together if the job
  // turns down one of them. The empty check is needed because all_of is true for an empty list.
  const bool ok = !payloads.empty() && std::all_of(payloads.begin(), payloads.end(), [&](const auto& payload) {
    return job_.DragQuery(payload.get(), global.x(), global.y(), 0, 0) != 0;
  });
  if (ok) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
  return true;
}

bool CWndFSysFrame::UrlDrop(QWidget* view, QDropEvent* e) {
  const QPoint global = view->mapToGlobal(e->position().toPoint());
  // The mime data belongs to the drag and may be gone when the timer fires, so the URLs and the
  // position are captured by value.
  const QList<QUrl> urls = e->mimeData()->urls();
  e->setDropAction(Qt::CopyAction);
  e->accept();
  // Added once the drop event is over: the views change under it.
  QTimer::singleShot(0, this, [this, urls, global] {
    // Each folder's files in turn, until one is refused (the job has said why).
    for (const auto& payload : BuildUrlPayloads(urls))
      if (!job_.DragDrop(payload.get(), global.x(), global.y(), 0, 0)) break;
  });
  return true;
}

namespace {

constexpr UINT kIdsDropLockedTarget = 6270000, kIdsDropIntoItself = 6270001, kIdsDropAllLocked = 6270002;

void SayDropRefused(DropRefusal refusal) {
  // A refusal other than the first two gets the message about locked entries. kNone and
  // kSameFolder must therefore not come here; DropEntriesLater filters both out.
  const UINT id = refusal == DropRefusal::kLockedTarget ? kIdsDropLockedTarget
                  : refusal == DropRefusal::kIntoItself ? kIdsDropIntoItself
                                                        : kIdsDropAllLocked;
  AppMessageBox(LoadResString(id).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

std::vector<CFsEntry*> CWndFSysFrame::ShownEntries(const std::vector<CFsEntry*>& entries) const {
  // Entries travel as addresses: only those the editor still shows are taken (compared as addresses, so an
  // entry that went meanwhile is never touched).
  std::unordered_set<const void*> shown;
  // A folder below a collapsed one has no item and so does not count as shown. Rows of the
  // placement list are not looked at either. The result keeps the order of the entries passed in.
  for (QTreeWidgetItemIterator it(folderTree_); *it; ++it) shown.insert(FolderOf(*it));
  for (CFsFileEntry* f : model_->Rows()) shown.insert(f);
  std::vector<CFsEntry*> live;
  for (CFsEntry* e : entries)
    if (e && shown.count(e)) live.push_back(e);
  return live;
}

std::vector<CFsEntry*> CWndFSysFrame::DraggedEntries(const QDropEvent* e) {
  if (!e->mimeData()->hasFormat(kFsEntriesMime)) return {};
  const QByteArray data = e->mimeData()->data(kFsEntriesMime);
  // The encoded bytes are the key of the cache. DragEnter and EntriesGoing clear it, because equal
  // bytes could otherwise bring back entries that have left the view since.
  if (data != draggedData_) {  // read once per drag, not at every move
    draggedData_ = data;
    draggedEntries_ = ShownEntries(DecodeEntries(data));
  }
  return draggedEntries_;
}

DropRefusal CWndFSysFrame::EntriesDropRefusalAt(const QDropEvent* e, CFsDirEntry* folder) {
  // kSameFolder doubles as the silent refusal: no folder under the pointer, or no dragged entry
  // still shown, is answered like a drop on the own folder, with a no-drop cursor and no message.
  if (!folder) return DropRefusal::kSameFolder;
  const std::vector<CFsEntry*> entries = DraggedEntries(e);
  return entries.empty() ? DropRefusal::kSameFolder : EntriesDropRefusal(entries, folder);
}

void CWndFSysFrame::AnswerEntriesDrag(QDragMoveEvent* e, bool ok) {
  if (ok && e->mimeData()->hasFormat(kFsEntriesMime)) {
    // Holding Ctrl copies, anything else moves; DropEntriesLater reads the same key, so the cursor
    // agrees with the result.
    e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void CWndFSysFrame::AnswerEntriesDragOnFolder(QDragMoveEvent* e, CFsDirEntry* folder) {
  // In placement mode a folder takes no entries, and the silent refusal says so without a message.
  const DropRefusal refusal = placement_ ? DropRefusal::kSameFolder : EntriesDropRefusalAt(e, folder);
  if (refusal == DropRefusal::kNone || refusal == DropRefusal::kSameFolder) {
    AnswerEntriesDrag(e, refusal == DropRefusal::kNone);
    return;
  }
  // Refused for a reason the user should hear: the no-drop cursor, and the drop still comes to say why.
  e->setDropAction(Qt::IgnoreAction);
  e->accept();
}

void CWndFSysFrame::DropEntriesLater(QDropEvent* e, CFsDirEntry* folder) {
  // The key is read now, since it may be released before the timer runs the drop.
  const bool copy = e->modifiers() & Qt::ControlModifier;
  // A drop the folder refuses says why, once the drag is over.
  const DropRefusal refusal = EntriesDropRefusalAt(e, folder);
  if (refusal != DropRefusal::kNone) {
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (refusal != DropRefusal::kSameFolder) QTimer::singleShot(0, this, [refusal] { SayDropRefused(refusal); });
    return;
  }
  // The drop runs after the drag has ended: the dragging view must not see its rows go under it.
  const std::vector<CFsEntry*> entries = DecodeEntries(e->mimeData()->data(kFsEntriesMime));
  // The ignore action tells the dragging view that nothing was moved, so it does not remove its
  // rows itself. DropEntries does the real move or copy later.
  e->setDropAction(Qt::IgnoreAction);
  e->accept();
  // The entries and the folder are kept as plain addresses until the timer fires; DropEntries
  // compares them with the shown ones before it uses them.
  QTimer::singleShot(0, this, [this, entries, folder, copy] { DropEntries(entries, folder, copy); });
}

bool CWndFSysFrame::TreeDragEvent(QEvent* event) {
  if (event->type() == QEvent::DragEnter) draggedData_.clear();  // a new drag: its entries are read again
  // The key state comes from the keyboard because a DragLeave event carries no modifiers.
  const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      const QPoint at = e->position().toPoint();
      autoScroll_->Track(folderTree_, folderTree_->viewport()->mapToGlobal(at), e->modifiers() & Qt::ShiftModifier);
      if (IsUrlDrag(e->mimeData())) return UrlDragMove(folderTree_->viewport(), e);
      AnswerEntriesDragOnFolder(e, FolderOf(folderTree_->itemAt(at)));
      return true;
    }
    case QEvent::DragLeave:
      // Left above or below the tree: the scrolling goes on there.
      autoScroll_->Track(folderTree_, QCursor::pos(), shift);
      return false;
    case QEvent::Drop: {
      autoScroll_->Stop();
      auto* e = static_cast<QDropEvent*>(event);
      if (IsUrlDrag(e->mimeData())) return UrlDrop(folderTree_->viewport(), e);
      if (!e->mimeData()->hasFormat(kFsEntriesMime)) return true;
      // Entries dropped on empty space below the folders are swallowed without effect. For files
      // from outside, FolderAtPoint takes the root there instead.
      if (CFsDirEntry* folder = FolderOf(folderTree_->itemAt(e->position().toPoint()))) DropEntriesLater(e, folder);
      return true;
    }
    default:
      return false;
  }
}

bool CWndFSysFrame::ListDragEvent(QEvent* event) {
  if (event->type() == QEvent::DragEnter) draggedData_.clear();
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (IsUrlDrag(e->mimeData())) return UrlDragMove(fileList_->viewport(), e);
      // The target is the folder whose files are listed, whichever row lies under the pointer; a
      // file row is no target of its own.
      AnswerEntriesDragOnFolder(e, currentFolder_);
      return true;
    }
    case QEvent::Drop: {
      autoScroll_->Stop();
      auto* e = static_cast<QDropEvent*>(event);
      if (IsUrlDrag(e->mimeData())) return UrlDrop(fileList_->viewport(), e);
      if (e->mimeData()->hasFormat(kFsEntriesMime) && currentFolder_) DropEntriesLater(e, currentFolder_);
      return true;
    }
    default:
      return false;
  }
}

bool CWndFSysFrame::LevelsDragEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      // A level accepts the drag only over one of its rows, and AnswerEntriesDrag still checks
      // that the data holds entries.
      AnswerEntriesDrag(e, placement_ && priorityTree_->itemAt(e->position().toPoint()));
      return true;
    }
    case QEvent::Drop: {
      autoScroll_->Stop();
      auto* e = static_cast<QDropEvent*>(event);
      if (!e->mimeData()->hasFormat(kFsEntriesMime)) return true;
      // The level is given once the drag is over: the placement list it came from is filled again.
      if (QTreeWidgetItem* item = priorityTree_->itemAt(e->position().toPoint())) {
        const int level = item->data(0, kEntryRole).toInt();
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        // The level number is captured and not the item, which may be gone by then. The placement
        // mode is tested again for the same reason.
        QTimer::singleShot(0, this, [this, level] {
          if (placement_) SetSelectionPriority(level);
        });
      }
      return true;
    }
    default:
      return false;
  }
}

bool CWndFSysFrame::PlacementDragEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      autoScroll_->Track(placementList_, placementList_->viewport()->mapToGlobal(e->position().toPoint()),
                         e->modifiers() & Qt::ShiftModifier);
      if (placement_ && e->mimeData()->hasFormat(kFsEntriesMime)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      autoScroll_->Track(placementList_, QCursor::pos(), QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
      return false;
    case QEvent::Drop: {
      autoScroll_->Stop();
      auto* e = static_cast<QDropEvent*>(event);
      if (!placement_ || !e->mimeData()->hasFormat(kFsEntriesMime)) return true;
      // The rows go before the row under the point; empty space below or beside them puts them last.
      const QModelIndex at = placementList_->indexAt(e->position().toPoint());
      const int row = at.isValid() ? at.row() : -2;
      e->setDropAction(Qt::IgnoreAction);  // the view must not remove its rows itself
      e->accept();
      QTimer::singleShot(0, this, [this, row] {
        if (placement_) MovePlacementSelection(row);
      });
      return true;
    }
    default:
      return false;
  }
}

CFsDirEntry* CWndFSysFrame::FolderAtPoint(int x, int y) {
  // The point is in screen coordinates, as the URL handlers pass it to the job. Null means that no
  // folder lies there, as in placement mode or outside both views.
  if (placement_) return nullptr;
  const QPoint global(x, y);
  const QPoint inList = fileList_->viewport()->mapFromGlobal(global);
  if (fileList_->isVisible() && fileList_->viewport()->rect().contains(inList)) return currentFolder_;
  const QPoint inTree = folderTree_->viewport()->mapFromGlobal(global);
  if (!folderTree_->isVisible() || !folderTree_->viewport()->rect().contains(inTree)) return nullptr;
  CFsDirEntry* folder = FolderOf(folderTree_->itemAt(inTree));
  // Empty space below the folders stands for the root.
  return folder ? folder : job_.GetRoot();
}

void CWndFSysFrame::FolderAdded(CFsDirEntry* target) {
  // The folders open before the drop open again; the names are looked up, as the entries may be new.
  if (expandedJoliet_ == joliet_ && job_.GetRoot()) {
    // A path lists the names below the root, so the root itself is an empty path. If one of the
    // names is no longer found, folder turns null and that path is passed over. The names belong
    // to one view, hence the test that the view has not changed.
    for (const std::vector<CString>& path : expandedPaths_) {
      CFsDirEntry* folder = job_.GetRoot();
      for (const CString& name : path)
        if (folder) folder = folder->FindSubdir(name.c_str(), joliet_);
      if (QTreeWidgetItem* open = folder ? SelectFolderItem(folder, false) : nullptr) open->setExpanded(true);
    }
  }
  expandedPaths_.clear();
  QTreeWidgetItem* item = SelectFolderItem(target);
  if (item) item->setExpanded(true);
  // Set explicitly, because the target may have no item in this view and the tree would then not
  // report it. Filling the list right away also stops the refresh timer that the selection
  // started.
  currentFolder_ = target;
  FillFileList();
}

// --- status ---

void CWndFSysFrame::SetStatus(const CString& text) const {
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  if (cb && cb->SetStatusText) cb->SetStatusText(text.c_str());
}

void CWndFSysFrame::SetInfo(const CString& text) const {
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  if (cb && cb->SetInfoText) cb->SetInfoText(text.c_str());
}

void CWndFSysFrame::UpdateListStatus() const {
  ULONGLONG bytes = 0;
  for (const CFsFileEntry* f : model_->Rows()) bytes += f->GetLinkedSize64();
  char head[128];
  // The resource text is itself the printf format and has to take one unsigned number. A longer
  // result is cut to 127 characters.
  std::snprintf(head, sizeof head, LoadResString(IDS_ED_FILES).c_str(), unsigned(model_->Rows().size()));
  CString size;
  FormatByteSize(bytes, size, 0);
  SetStatus(CString(head) + size);
}

void CWndFSysFrame::UpdateSelectionStatus() const {
  ULONGLONG bytes = 0;
  unsigned count = 0;
  for (const QModelIndex& i : fileList_->selectionModel()->selectedRows()) {
    if (const CFsFileEntry* f = model_->Entry(i.row())) bytes += f->GetLinkedSize64();
    ++count;
  }
  char head[128];
  std::snprintf(head, sizeof head, LoadResString(IDS_ED_FILES_SELECTED).c_str(), count);
  CString size;
  FormatByteSize(bytes, size, 0);
  SetStatus(CString(head) + size);
}

// --- folder tree ---

CFsDirEntry* CWndFSysFrame::FolderOf(const QTreeWidgetItem* item) const {
  return item ? reinterpret_cast<CFsDirEntry*>(item->data(0, kEntryRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* CWndFSysFrame::InsertFolderItem(CFsDirEntry* folder, QTreeWidgetItem* parent) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, QString::fromStdString(joliet_ ? folder->GetJolietName() : folder->GetIsoName()));
  item->setIcon(0, QIcon::fromTheme(parent ? "folder" : "media-optical"));
  // The address is stored from a folder pointer, read back as a folder by FolderOf and as a plain
  // entry by EntryTreeWidget. Both readings agree as long as the base class sits at the start of
  // the folder object.
  item->setData(0, kEntryRole, QVariant::fromValue(quintptr(folder)));
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
  // A locked folder can be neither renamed nor dragged, though the drop flag stays and the refusal
  // is decided per drop. The root has no parent item: its label can be edited but it cannot be
  // dragged.
  if (!IsLockedEntry(folder)) flags |= Qt::ItemIsEditable;
  if (parent && !IsLockedEntry(folder)) flags |= Qt::ItemIsDragEnabled;
  item->setFlags(flags);
  // The children do not exist until the folder is expanded, so Qt cannot know about them. The
  // arrow is forced from the count of linked subfolders instead.
  item->setChildIndicatorPolicy(folder->CountLinkedSubdirs(joliet_) > 0 ? QTreeWidgetItem::ShowIndicator
                                                                         : QTreeWidgetItem::DontShowIndicator);
  // This is the other half of the two-way link. Whoever deletes the item has to call ForgetItems
  // first, or the folder keeps a pointer to freed memory.
  folder->m_treeItem = item;
  if (parent) parent->addChild(item);
  else folderTree_->addTopLevelItem(item);
  return item;
}

void CWndFSysFrame::ForgetItems(QTreeWidgetItem* item) {
  if (CFsDirEntry* f = FolderOf(item)) f->m_treeItem = nullptr;
  for (int i = 0; i < item->childCount(); ++i) ForgetItems(item->child(i));
}

void CWndFSysFrame::FillChildren(QTreeWidgetItem* item) {
  CFsDirEntry* folder = FolderOf(item);
  if (!folder) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // ReexpandFolder calls this on items that are already filled, so the old children are removed
  // before new ones are made and no folder appears twice.
  for (QTreeWidgetItem* c : item->takeChildren()) {
    ForgetItems(c);
    delete c;
  }
  folder->SortSubdirs(joliet_);
  for (CFsDirEntry* d = folder->GetFirstSubdir(); d; d = d->GetNextSibling())
    if (!d->TestFlags(joliet_ ? FSE_NOJOLIET : FSE_NOISO)) InsertFolderItem(d, item);
  item->sortChildren(0, Qt::AscendingOrder);
  QApplication::restoreOverrideCursor();
}

void CWndFSysFrame::DropChildren(QTreeWidgetItem* item) {
  // Walks up from the current item to see whether it lies anywhere below the collapsing one. If so
  // the selection moves to the collapsing folder first, as its own item is about to be deleted.
  const bool holdsCurrent = [&] {
    for (QTreeWidgetItem* i = folderTree_->currentItem(); i; i = i->parent())
      if (i->parent() == item) return true;
    return false;
  }();
  if (holdsCurrent) folderTree_->setCurrentItem(item);
  for (QTreeWidgetItem* c : item->takeChildren()) {
    ForgetItems(c);
    delete c;
  }
  CFsDirEntry* folder = FolderOf(item);
  item->setChildIndicatorPolicy(folder && folder->CountLinkedSubdirs(joliet_) > 0
                                    ? QTreeWidgetItem::ShowIndicator
                                    : QTreeWidgetItem::DontShowIndicator);
}

std::vector<std::vector<CString>> CWndFSysFrame::ExpandedFolderPaths() const {
  std::vector<std::vector<CString>> paths;
  for (QTreeWidgetItemIterator it(folderTree_); *it; ++it) {
    if (!(*it)->isExpanded()) continue;
    std::vector<CString> path;
    // The climb stops below the root. With the root, A and A/B open, the result is {}, {A} and {A,
    // B}; parents come before their children, in the order FolderAdded opens them again.
    for (const CFsDirEntry* f = FolderOf(*it); f && f->GetParent(); f = f->GetParent())
      path.insert(path.begin(), joliet_ ? f->GetJolietName() : CString(f->GetIsoName()));
    paths.push_back(std::move(path));
  }
  return paths;
}

void CWndFSysFrame::TreeGoing() {
  // A second call finds the tree empty and leaves the saved paths alone. RebuildView calls this
  // again after DropEntries has done so, and would otherwise overwrite them with an empty list.
  if (folderTree_->topLevelItemCount()) {
    expandedPaths_ = ExpandedFolderPaths();
    expandedJoliet_ = joliet_;
  }
  refreshTimer_->stop();
  model_->Clear();
  placementList_->clear();
  placementRows_.clear();
  for (int i = 0; i < folderTree_->topLevelItemCount(); ++i) ForgetItems(folderTree_->topLevelItem(i));
  // Without the block, clearing the tree would report new current items, which would set
  // currentFolder_ and start the refresh timer again.
  const bool blocked = folderTree_->blockSignals(true);
  folderTree_->clear();
  folderTree_->blockSignals(blocked);
  currentFolder_ = nullptr;
}

void CWndFSysFrame::EntriesGoing(const std::vector<CFsEntry*>& entries) {
  // Has to be called while the entries still exist, because the parents are read to find what
  // goes.
  const std::unordered_set<const CFsEntry*> going(entries.begin(), entries.end());
  // An entry goes when it or one of the folders above it is in the set: with folder A going, the
  // file A/B/x goes too though nobody listed it.
  auto goes = [&going](const CFsEntry* e) {
    for (; e; e = e->GetParent())
      if (going.count(e)) return true;
    return false;
  };
  draggedData_.clear();
  draggedEntries_.clear();
  model_->RemoveRowsIf(goes);
  // Runs from the last row to the first, since a removal shifts the rows after it. The list and
  // placementRows_ are parallel and lose the same index together.
  for (int row = int(placementRows_.size()) - 1; row >= 0; --row) {
    if (!goes(placementRows_[size_t(row)])) continue;
    delete placementList_->takeTopLevelItem(row);
    placementRows_.erase(placementRows_.begin() + row);
  }
  // The items are collected before any is deleted, as deleting would break the iterator. Only the
  // topmost going item of a branch is taken: its children are deleted with it, and taking them as
  // well would delete them twice.
  std::vector<QTreeWidgetItem*> items;
  for (QTreeWidgetItemIterator it(folderTree_); *it; ++it)
    if (going.count(FolderOf(*it)) && !goes(FolderOf((*it)->parent()))) items.push_back(*it);
  const bool blocked = folderTree_->blockSignals(true);
  for (QTreeWidgetItem* item : items) {
    // The current item moves to the going item's folder, which stays.
    for (QTreeWidgetItem* i = folderTree_->currentItem(); i; i = i->parent())
      if (i == item && item->parent()) folderTree_->setCurrentItem(item->parent());
    ForgetItems(item);
    delete item;
  }
  folderTree_->blockSignals(blocked);
  // The tree's signals were blocked, so the current folder is moved by hand. With A going and A/B
  // current, the climb passes A and ends at its parent; a null folder ends it too.
  if (goes(currentFolder_)) {
    refreshTimer_->stop();
    model_->Clear();
    while (goes(currentFolder_)) currentFolder_ = currentFolder_->GetParent();
    refreshTimer_->start();
  }
}

void CWndFSysFrame::RebuildView() {
  TreeGoing();
  // Read after TreeGoing, which has to save the open paths under the names of the view being left.
  joliet_ = job_.m_bJolietView;
  CFsDirEntry* root = job_.GetRoot();
  if (!root) return;
  currentFolder_ = root;
  QTreeWidgetItem* item = InsertFolderItem(root, nullptr);
  UpdateRootItemText();
  item->setExpanded(true);
  folderTree_->setCurrentItem(item);
  // Selecting the root started the refresh timer; the list is filled directly below, so the later
  // refresh would be wasted.
  refreshTimer_->stop();
  if (!placement_) SetInfo(LoadResString(joliet_ ? IDS_ED_VIEW_JOLIET : IDS_ED_VIEW_ISO));
  FillFileList();
}

void CWndFSysFrame::UpdateRootItemText() {
  CFsDirEntry* root = job_.GetRoot();
  QTreeWidgetItem* item = folderTree_->topLevelItemCount() ? folderTree_->topLevelItem(0) : nullptr;
  if (!root || !item) return;
  CString label = GetIsoVolumeLabel(joliet_);
  // The substitute text is for display alone; the edit of the root opens with the real label.
  if (label.empty()) label = LoadResString(IDS_ED_UNTITLED);
  const CString name = joliet_ ? root->GetJolietName() : root->GetIsoName();
  item->setText(0, QString::fromStdString(name + " " + label));
}

QTreeWidgetItem* CWndFSysFrame::SelectFolderItem(CFsDirEntry* folder, bool select) {
  if (!folder) return nullptr;
  std::vector<CFsDirEntry*> chain;
  // The chain runs from the folder up to the root and is then walked backwards: for A/B it holds
  // B, A, root, and the loop looks for A under the root, then B under A.
  for (CFsDirEntry* f = folder; f; f = f->GetParent()) chain.push_back(f);
  QTreeWidgetItem* item = folderTree_->topLevelItemCount() ? folderTree_->topLevelItem(0) : nullptr;
  if (!item || FolderOf(item) != chain.back()) return nullptr;
  for (auto it = chain.rbegin() + 1; it != chain.rend() && item; ++it) {
    // Expanding comes before the search because it is what creates the child items. If a folder on
    // the way has no item in this view, next stays null and the result is null.
    item->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i)
      if (FolderOf(item->child(i)) == *it) next = item->child(i);
    item = next;
  }
  if (item && select) folderTree_->setCurrentItem(item);
  return item;
}

void CWndFSysFrame::ReexpandFolder(CFsDirEntry* folder) {
  // The folders above are expanded on the way, but neither the selection nor the state of the
  // folder itself changes. A closed folder just gets its arrow corrected, as its children are made
  // when it is opened.
  QTreeWidgetItem* item = SelectFolderItem(folder, false);
  if (!item) return;
  if (item->isExpanded()) FillChildren(item);
  else item->setChildIndicatorPolicy(folder->CountLinkedSubdirs(joliet_) > 0 ? QTreeWidgetItem::ShowIndicator
                                                                             : QTreeWidgetItem::DontShowIndicator);
}

int CWndFSysFrame::EditLimit(bool folder) const { return joliet_ ? 64 : GetMaxNameLength(folder); }

bool CWndFSysFrame::EndFolderEdit(QTreeWidgetItem* item, const CString& text) {
  CFsDirEntry* folder = FolderOf(item);
  // An empty text counts as no change, for the root as well, so the label cannot be emptied
  // through this edit.
  if (!folder || text.empty()) return false;
  if (folder->IsRoot()) {
    if (!ApplyVolumeLabel(job_, text.c_str())) return false;
    job_.Changed();
    UpdateRootItemText();
    return true;
  }
  const bool renamed = RenameFromEdit(folder, text.c_str());
  AfterRename(folderTree_);
  if (!renamed) return false;
  // The item shows the name the entry holds after the rename, which need not be the typed text.
  item->setText(0, QString::fromStdString(joliet_ ? folder->GetJolietName() : folder->GetIsoName()));
  if (item->parent()) item->parent()->sortChildren(0, Qt::AscendingOrder);
  job_.Changed();
  return true;
}

void CWndFSysFrame::AfterRename(QWidget* view) {
  // A name question on the way left its "Adding" text in the status line: the line shows the view again.
  if (view == fileList_) UpdateSelectionStatus();
  else UpdateListStatus();
  // A question on the way took the keyboard focus with it: the view gets it back once the edit has closed,
  // unless the user put it somewhere else meanwhile.
  QTimer::singleShot(0, this, [this, view = QPointer<QWidget>(view)] {
    // The QPointer is null if the view was destroyed before the timer fired.
    if (!view || !view->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() != window()) return;
    if (focus && focus != view && !view->isAncestorOf(focus)) return;
    window()->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
  });
}

// --- file list ---

void CWndFSysFrame::FillFileList() {
  refreshTimer_->stop();
  if (!currentFolder_) {
    model_->Clear();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<CFsFileEntry*> rows;
  rows.reserve(currentFolder_->GetFiles().size());
  for (CFsFileEntry* f : currentFolder_->GetFiles()) {
    // The first test depends on the view, the second does not: special entries and those marked
    // FSE_NOSCRIPT stay hidden in both.
    if (f->TestFlags(joliet_ ? FSE_NOJOLIET : FSE_NOISO) || f->TestFlags(FSE_SPECIAL | FSE_NOSCRIPT)) continue;
    rows.push_back(f);
  }
  model_->SetRows(std::move(rows), joliet_);
  SortFileList();
  UpdateListStatus();
  QApplication::restoreOverrideCursor();
}

void CWndFSysFrame::SortFileList() { model_->Sort(sortColumn_, sortAscending_); }

int CWndFSysFrame::SelectListRow(CFsEntry* entry, bool select, bool keepOthers) {
  const int row = model_->RowOf(entry);
  // A negative row means the entry is not listed. With select false the call is a plain lookup.
  if (row < 0 || !select) return row;
  const QModelIndex index = model_->index(row, 0);
  fileList_->scrollTo(index);
  auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
  if (!keepOthers) flags |= QItemSelectionModel::Clear;
  fileList_->selectionModel()->select(index, flags);
  // NoUpdate moves the keyboard position without touching the selection made just above.
  fileList_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  return row;
}

void CWndFSysFrame::SelectListRows(const std::vector<CFsEntry*>& entries) {
  std::vector<int> rows;
  rows.reserve(entries.size());
  // The last entry found in the caller's order becomes the current row, not the lowest one on the
  // screen.
  int last = -1;
  for (CFsEntry* e : entries)
    if (const int row = model_->RowOf(e); row >= 0) rows.push_back(last = row);
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  QItemSelection selection;
  // Neighbouring rows are joined into ranges: 2, 3, 4, 7 become 2 to 4 and 7. The comparison also
  // swallows a row listed twice. One select call then updates the status line once instead of once
  // per row.
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1) ++j;
    selection.select(model_->index(rows[i], 0), model_->index(rows[j], model_->columnCount() - 1));
    i = j + 1;
  }
  fileList_->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const QModelIndex current = model_->index(last, 0);
  fileList_->scrollTo(current);
  fileList_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

CFsDirEntry* CWndFSysFrame::SelectedFolder() const { return FolderOf(folderTree_->currentItem()); }

std::vector<CFsEntry*> CWndFSysFrame::SelectedEntries() const {
  std::vector<CFsEntry*> out;
  if (placement_) {
    for (QTreeWidgetItem* item : placementList_->selectedItems())
      if (CFsEntry* e = PlacementEntry(placementList_->indexOfTopLevelItem(item))) out.push_back(e);
    return out;
  }
  // Only id 1 means the folder tree. Any other value, including 0 after the focus has left the
  // editor, falls through to the rows of the file list.
  if (focusCtrlId_ == 1) {
    if (CFsDirEntry* f = SelectedFolder()) out.push_back(f);
    return out;
  }
  QModelIndexList rows = fileList_->selectionModel()->selectedRows();
  // Qt does not promise the selected rows in display order, so they are sorted to give callers the
  // order on the screen.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& i : rows)
    if (CFsFileEntry* f = model_->Entry(i.row())) out.push_back(f);
  return out;
}

int CWndFSysFrame::OnTabulator() {
  QWidget* tree = placement_ ? static_cast<QWidget*>(priorityTree_) : folderTree_;
  QWidget* list = placement_ ? static_cast<QWidget*>(placementList_) : fileList_;
  // Focus goes from the tree to the list (0) and from anywhere else to the tree (1).
  if (tree->hasFocus()) {
    list->setFocus(Qt::TabFocusReason);
    return 0;
  }
  tree->setFocus(Qt::TabFocusReason);
  return 1;
}

void CWndFSysFrame::Activated(int startAction) {
  show();
  RebuildView();
  folderTree_->setFocus();
  focusCtrlId_ = 1;
  if (GetAppSettings().m_isoToolbar) CreateToolbar();
  // A new bootable project: drive A: becomes the boot source and the boot properties sheet opens, once
  // control is back in the event loop.
  if (startAction == FSA_BOOT_SETUP)
    QTimer::singleShot(0, this, [this] {
      if (CBootImageInfo* boot = job_.GetBootInfo()) {
        boot->SetDriveSource(RawDiskDriveForLetter('A'));
        if (ShowBootProperties()) job_.Changed();
      }
    });
  // A build the layout refused: its conflicts are walked once control is back in the event loop, while
  // the formatter still lists them.
  if (startAction == FSA_NAME_CONFLICTS) {
    // The dialog runs its own event loop, during which the frame can be destroyed. The guarded
    // pointer is therefore tested before the dialog and again after it.
    QPointer<CWndFSysFrame> self(this);
    QTimer::singleShot(0, this, [self] {
      VIOLATION* head = GetFSysViolations();
      // A head without a next record counts as nothing to resolve.
      if (!self || !head || !head->next) return;
      CResolveConflictDlg dlg(head, self);
      dlg.DoModal();
      if (self && dlg.EntriesChanged()) self->job_.Changed();
    });
  }
  // An append project imports the open disc once control is back in the event loop.
  if (startAction == FSA_IMPORT_SESSION) {
    QPointer<CWndFSysFrame> self(this);
    QTimer::singleShot(0, this, [self] {
      // Tested when the timer fires, as the job's state may have changed since the activation.
      if (!self || !self->job_.CanImportSession()) return;
      int joliet = 1;
      // The imported session is the project's content from now on: the project has changed.
      if (ImportSession(self->job_, nullptr, nullptr, nullptr, &joliet, TRUE) && self) self->job_.Changed();
    });
  }
}

// The leading :: picks the free function, which this member of the same name would otherwise hide.
bool CWndFSysFrame::ShowBootProperties() { return ::ShowBootProperties(this, job_.GetBootInfo()); }

void CWndFSysFrame::Deactivated() {
  autoScroll_->Stop();
  RemoveToolbar();
  if (placement_) TogglePlacementMode();
  TreeGoing();
  hide();
}

int CWndFSysFrame::DropEntries(const std::vector<CFsEntry*>& entries, CFsDirEntry* target, bool copy) {
  // The drag's entries are taken only while the editor still shows them; the target likewise.
  const std::vector<CFsEntry*> live = ShownEntries(entries);
  // The target is checked like the entries, since the drop was put off and the folder may have
  // gone in the meantime.
  if (live.empty() || ShownEntries({target}).empty()) return 0;
  // The refresh is held back and the views are emptied first, because moving entries can change or
  // delete what the items and rows point at. RebuildView may run only after the move is complete.
  suspendRefresh_ = true;
  TreeGoing();
  const int added = CopyOrMoveEntries(job_, live, target, copy ? FALSE : TRUE);
  suspendRefresh_ = false;
  RebuildView();
  SelectFolderItem(target);
  // RebuildView has made the root current; the target takes its place even if it has no item in
  // this view.
  currentFolder_ = target;
  FillFileList();
  if (added) job_.Changed();
  return added;
}

void RegisterFSysEditorStep() {
  RegisterSpanDialogs();
  RegisterAutorunSheet();
  // Code that needs an editor gets it through this maker and sees only the interface. The parent
  // passed in owns the new frame, as with any Qt widget.
  SetFSysEditorMaker([](CCDJobFSys& job, CWnd* parent) -> IFSysEditor* { return new CWndFSysFrame(job, parent); });
  // Resolve Conflict shows the offending entry's name page of its tree, then its common page.
  CResolveConflictDlg::SetPageFactory([](CFsEntry* entry, BOOL joliet) {
    std::vector<CPropertyPage*> pages{new EntryNamesPage({entry}, joliet != 0)};
    // The common page needs a job by reference, so without a current job the names page stands
    // alone.
    if (CCDJobFSys* job = GetCurrentFSysJob()) pages.push_back(new EntryCommonPage(*job, {entry}));
    return pages;
  });
}
