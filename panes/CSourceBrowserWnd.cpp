/*
 * Shows a tree of source containers beside a list of the selected one's contents, and turns
 * selections into drags, project inserts and commands. A tree selection becomes pending_, and
 * after a short delay, or at once through ShowPending, ShowContainer fills the list. Containers
 * are counted by reference, so the tree items, pending_, shown_ and the disc waits each hold one.
 * Drives and discs are asked through DriveAnswers, and their answers are set as known just before
 * the fill that uses them. Refilling a branch deletes its items, so places and picks are carried
 * across by name.
 */
#include "CSourceBrowserWnd.h"
#include "QtText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDWindow.h"
#include "CddbSettingsHost.h"
#include "ColumnLayout.h"
#include "ComputerDrives.h"
#include "DriveAnswers.h"
#include "DropPlace.h"
#include "IconRegistry.h"
#include "MessageService.h"
#include "RecorderBusy.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "SourceContextMenus.h"
#include "SourceRowsModel.h"
#include "SourceTextIds.h"
#include "SrcDiscItems.h"
#include "SrcDiscListing.h"
#include "SrcFileItems.h"
#include "ThumbnailPreview.h"
#include "TrackAudio.h"
#include "proc.h"
#include "z8titles.h"

namespace {

// Set by the constructor and cleared by the destructor, unless a newer browser has taken the
// place.
CSourceBrowserWnd* g_browser = nullptr;

// The role after this one, UserRole + 2, marks an entry whose children have been filled in;
// FillTreeItem tests it and the refresh methods clear it.
constexpr int kContainerRole = Qt::UserRole + 1;
// Pixels a column adds to its width in characters (the cell's margins).
constexpr int kColumnPadding = 16;

// A tree entry holding one reference on its container.
class SourceTreeItem : public QTreeWidgetItem {
 public:
  // AddRef(TRUE) takes a reference and AddRef(FALSE) gives it back. Deleting the item therefore
  // releases its container, and the pointer stays good as long as the item lives.
  explicit SourceTreeItem(CSrcContainer* container) : container_(container) {
    container_->AddRef(TRUE);
    setData(0, kContainerRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(container)));
  }
  ~SourceTreeItem() override { container_->AddRef(FALSE); }
  CSrcContainer* Container() const { return container_; }

 private:
  CSrcContainer* container_;
};

// The tree: drags its selected container.
class SourceTree : public QTreeWidget {
 public:
  explicit SourceTree(CSourceBrowserWnd* owner) : owner_(owner) {}

 protected:
  // The items passed in are ignored: the drag is built from the tree's current entry, as
  // BuildPayload finds it.
  QMimeData* mimeData(const QList<QTreeWidgetItem*>&) const override { return owner_->MakeDragData(true); }
  QStringList mimeTypes() const override { return {kSourceDragMime}; }

 private:
  CSourceBrowserWnd* owner_;
};

// The list model's drags come from the browser.
class BrowserRowsModel : public SourceRowsModel {
 public:
  BrowserRowsModel(CSourceBrowserWnd* owner) : SourceRowsModel(owner), owner_(owner) {}
  QMimeData* mimeData(const QModelIndexList&) const override { return owner_->MakeDragData(false); }
  QStringList mimeTypes() const override { return {kSourceDragMime, "text/uri-list"}; }
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  CSourceBrowserWnd* owner_;
};


// The root folder stands in when no home folder is known, so the result is not empty.
CString DefaultFolder() {
  const CString home = proc::HomeFolder();
  return home.empty() ? CString("/") : home;
}

}  // namespace

CSourceBrowserWnd* CSourceBrowserWnd::Get() { return g_browser; }

CSourceBrowserWnd::CSourceBrowserWnd(QWidget* parent) : QWidget(parent) {
  setObjectName("Source");
  g_browser = this;
  viewMode_ = GetAppSettings().m_sourceView;
  // A stored mode outside the known range falls back to the details view.
  if (viewMode_ < SRCVIEW_PREVIEW || viewMode_ > SRCVIEW_LIST) viewMode_ = SRCVIEW_DETAILS;

  // The resolver is set for the whole program, not for this window, so the destructor takes it
  // back.
  SetSourcePathIconResolver([](const CString& path, bool folder) {
    return folder ? IconRegistry::Get().NamedIndex("folder")
                  : IconRegistry::Get().FileTypeIndex(QString::fromStdString(path));
  });

  splitter_ = new QSplitter(Qt::Horizontal, this);
  tree_ = new SourceTree(this);
  tree_->setObjectName("SourceTree");
  tree_->setHeaderHidden(true);
  tree_->setDragEnabled(true);
  tree_->setToolTip(Res(IDS_SRCWND_TREE_TIP));
  right_ = new QStackedWidget;
  rows_ = new BrowserRowsModel(this);
  details_ = new QTreeView;
  details_->setObjectName("SourceDetails");
  details_->setRootIsDecorated(false);
  details_->setModel(rows_);
  details_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  details_->setDragEnabled(true);
  details_->setDragDropMode(QAbstractItemView::DragOnly);
  details_->setUniformRowHeights(true);
  details_->header()->setSectionsClickable(true);
  details_->header()->setSortIndicatorShown(true);
  details_->setToolTip(Res(IDS_SRCWND_LIST_TIP));
  icons_ = new QListView;
  icons_->setObjectName("SourceIcons");
  icons_->setModel(rows_);
  icons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  icons_->setDragEnabled(true);
  icons_->setDragDropMode(QAbstractItemView::DragOnly);
  icons_->setResizeMode(QListView::Adjust);
  icons_->setToolTip(Res(IDS_SRCWND_LIST_TIP));
  right_->addWidget(details_);
  right_->addWidget(icons_);
  thumbnails_ = new ThumbnailPreview(rows_, this);
  for (QWidget* watched : {static_cast<QWidget*>(tree_), static_cast<QWidget*>(details_), static_cast<QWidget*>(icons_)})
    thumbnails_->Watch(watched);
  splitter_->addWidget(tree_);
  splitter_->addWidget(right_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);
  const float ratio = GetAppSettings().m_sourceSplitter;
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 2);
  // The sizes are proportions that the splitter scales to its width: 0.25 gives 250 and 750. A
  // ratio at either extreme is ignored, as it would hide one of the two sides.
  if (ratio > 0.01f && ratio < 0.99f) splitter_->setSizes({int(ratio * 1000), int((1 - ratio) * 1000)});

  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(icons_)}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowRowMenu(at); });
    connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { OpenRow(index); });
  }
  connect(details_->header(), &QHeaderView::sectionClicked, this, [this](int column) { ClickColumn(column); });
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { FillTreeItem(item); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelection(); });
  showTimer_.setSingleShot(true);
  // Moving through the tree with the keys restarts the timer at each entry, so only the entry
  // where the user stops for 300 ms is filled.
  showTimer_.setInterval(300);
  connect(&showTimer_, &QTimer::timeout, this, [this] { ShowPending(); });

  SetViewMode(viewMode_);
  // "Computer" lists the mounted volumes at once and the drives when they answered (asked on a worker).
  SetKnownComputerDrives(std::make_shared<const ComputerDrives>());
  // The empty answer has to be known before the tree is built, so that this first fill does not
  // wait for the drives. RescanComputer, the last step here, brings the real ones.
  BuildTree();
  CString last = GetAppSettings().m_lastFolder;
  if (last.empty() || !QFileInfo(QString::fromStdString(last)).isDir()) last = DefaultFolder();
  SelectPath(last);
  RescanComputer();
}

// The order matters: the column widths are read while the rows still define them, the thumbnails
// stop before the rows go, the model lets go of its items before their container clears them, and
// the tree items give up their references before the root releases its children.
CSourceBrowserWnd::~CSourceBrowserWnd() {
  SaveColumns();
  showTimer_.stop();
  SetPending(nullptr);
  const QList<int> sizes = splitter_->sizes();
  // The sum is tested because a splitter that was never given any room would lead to a division by
  // zero.
  if (sizes.size() == 2 && sizes[0] + sizes[1] > 0)
    GetAppSettings().m_sourceSplitter = float(sizes[0]) / float(sizes[0] + sizes[1]);
  GetAppSettings().m_sourceView = viewMode_;
  thumbnails_->Stop();
  rows_->Clear();
  if (shown_) {
    shown_->ClearItems(FALSE);
    shown_->AddRef(FALSE);
    shown_ = nullptr;
  }
  tree_->clear();
  if (root_) {
    root_->ReleaseChildren();
    root_->AddRef(FALSE);
  }
  // Each disc still being read holds a reference on its container that OnDiscRead would have given
  // back.
  for (DiscWait& wait : discWaits_) wait.container->AddRef(FALSE);
  discWaits_.clear();
  SetSourcePathIconResolver(nullptr);
  if (g_browser == this) {
    g_browser = nullptr;
    SetKnownComputerDrives(nullptr);
  }
}

// ---- tree ----

CSrcContainer* CSourceBrowserWnd::ContainerOf(QTreeWidgetItem* item) const {
  // A null item gives null, so callers may pass currentItem() without a test.
  auto* source = dynamic_cast<SourceTreeItem*>(item);
  return source ? source->Container() : nullptr;
}

bool CSourceBrowserWnd::PassesFilter(CSrcNode* node) const {
  // Outside the device mode everything passes. In that mode the computer, the tracks and certain
  // devices and drives are left, and folders and files drop out.
  if (!deviceMode_) return true;
  switch (node->GetType()) {
    case SRC_MY_COMPUTER: return true;
    case SRC_DEVICE: {
      // Only the low five bits take part, so higher bits in the type do not matter.
      const int type = static_cast<CSrcDevice*>(node)->GetDeviceType() & 0x1F;
      return type == 4 || type == 5;
    }
    case SRC_DRIVE: {
      auto* drive = static_cast<CSrcFolder*>(node);
      if (drive->GetRootDriveType() != 5) return false;
      // This test also changes the drive: one that passes is switched to listing tracks, so the
      // filter has to run before its contents are filled.
      drive->SetTrackView(TRUE);
      return true;
    }
    case SRC_TRACK:
    case SRC_ENGINE_TRACK: return true;
    default: return false;
  }
}

QTreeWidgetItem* CSourceBrowserWnd::MakeTreeItem(CSrcContainer* child) const {
  auto* item = new SourceTreeItem(child);
  CString name;
  item->setText(0, QString::fromStdString(child->GetName(name)));
  item->setIcon(0, IconRegistry::Get().Icon(child->GetIcon(1)));
  // The expand mark comes from HasChildren, so an entry can be opened before its children exist;
  // itemExpanded then fills it.
  item->setChildIndicatorPolicy(child->HasChildren() ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  return item;
}

QTreeWidgetItem* CSourceBrowserWnd::AddTreeChild(QTreeWidgetItem* parent, CSrcContainer* child) {
  QTreeWidgetItem* item = MakeTreeItem(child);
  if (!parent) {
    tree_->addTopLevelItem(item);
    return item;
  }
  switch (child->GetInsertAfter()) {
    case SrcInsert::First: parent->insertChild(0, item); break;
    case SrcInsert::Last: parent->addChild(item); break;
    // A sorted entry goes before the first sorted sibling with a later name, or before the first
    // "last" one, and after siblings of the same name. B added to a "first" entry, A, C and a
    // "last" entry passes the first two and lands at 2, before C.
    case SrcInsert::Sort: {
      int at = 0;
      while (at < parent->childCount()) {
        CSrcContainer* other = ContainerOf(parent->child(at));
        if (other && other->GetInsertAfter() == SrcInsert::Sort &&
            QString::localeAwareCompare(parent->child(at)->text(0), item->text(0)) > 0)
          break;
        if (other && other->GetInsertAfter() == SrcInsert::Last) break;
        ++at;
      }
      parent->insertChild(at, item);
      break;
    }
  }
  return item;
}

void CSourceBrowserWnd::FillTreeItem(QTreeWidgetItem* item) {
  CSrcContainer* container = ContainerOf(item);
  // An entry is filled once; whoever wants it filled again clears the flag first.
  if (!container || item->data(0, Qt::UserRole + 2).toBool()) return;
  // A disc that has to be read leaves the entry unfilled and unmarked. OnDiscRead calls this
  // method again when the listing is there.
  if (ReadDiscFirst(container, true, false)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  tree_->setUpdatesEnabled(false);
  // Any children still there go first, because the fill below adds the full set.
  qDeleteAll(item->takeChildren());
  container->FillChildren(FALSE);
  // All at once, in the order one insertion after another gives (AddTreeChild): the "first" ones, each
  // before the ones before it; the sorted ones by name, equal names in their order; the "last" ones.
  // Sorting once keeps a folder of many thousands of subfolders quick to open.
  QList<QTreeWidgetItem*> first, sorted, last;
  for (CSrcContainer* child : container->Children()) {
    if (!PassesFilter(child)) continue;
    QTreeWidgetItem* made = MakeTreeItem(child);
    switch (child->GetInsertAfter()) {
      // Prepending turns the order round: A followed by B gives B, A, as inserting each at 0
      // would.
      case SrcInsert::First: first.prepend(made); break;
      case SrcInsert::Sort: sorted.append(made); break;
      case SrcInsert::Last: last.append(made); break;
    }
  }
  // Stable, so that entries with equal names keep the order in which the container lists them.
  std::stable_sort(sorted.begin(), sorted.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return QString::localeAwareCompare(a->text(0), b->text(0)) < 0;
  });
  item->addChildren(first + sorted + last);
  item->setData(0, Qt::UserRole + 2, true);
  // HasChildren may have promised children that the fill or the filter did not give; the expand
  // mark goes then.
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  tree_->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void CSourceBrowserWnd::BuildTree() {
  tree_->clear();
  // The root outlives the tree's items: clearing the tree gives back the item's reference, while
  // the browser's own lasts until the destructor.
  if (!root_) root_ = new CSrcDesktop;
  QTreeWidgetItem* top = AddTreeChild(nullptr, root_);
  FillTreeItem(top);
  top->setExpanded(true);
}

void CSourceBrowserWnd::SetPending(CSrcContainer* container) {
  // The new reference is taken before the old one is given back, so setting the same container
  // again cannot destroy it in between.
  if (container) container->AddRef(TRUE);
  if (pending_) pending_->AddRef(FALSE);
  pending_ = container;
}

// Remembers the container instead of showing it. A caller that selects an entry itself and wants
// the list at once calls ShowPending afterwards, which cuts the delay short.
void CSourceBrowserWnd::OnTreeSelection() {
  showTimer_.stop();
  SetPending(ContainerOf(tree_->currentItem()));
  showTimer_.start();
}

void CSourceBrowserWnd::ShowPending() {
  showTimer_.stop();
  CSrcContainer* container = pending_;
  if (!container) return;
  // SetPending(nullptr) gives up the reference that kept the container alive, so this one covers
  // the call. pending_ is empty before the fill starts, so the same container is not shown twice.
  container->AddRef(TRUE);
  SetPending(nullptr);
  ShowContainer(container);
  container->AddRef(FALSE);
}

void CSourceBrowserWnd::SelectFirstHfsVolume() {
  if (!tree_->topLevelItemCount()) return;
  QTreeWidgetItem* top = tree_->topLevelItem(0);
  FillTreeItem(top);
  top->setExpanded(true);
  QTreeWidgetItem* found = nullptr;
  const auto firstVolume = [this](QTreeWidgetItem* parent) -> QTreeWidgetItem* {
    for (int i = 0; i < parent->childCount(); ++i)
      if (CSrcContainer* c = ContainerOf(parent->child(i)); c && c->GetType() == SRC_HFS_VOLUME)
        return parent->child(i);
    return nullptr;
  };
  // Volumes directly under the top entry win over those under "Computer". Each level is filled
  // before it is searched, since an unopened entry has no children yet.
  found = firstVolume(top);
  // The volumes of disks are listed under "Computer".
  for (int i = 0; !found && i < top->childCount(); ++i) {
    QTreeWidgetItem* child = top->child(i);
    if (CSrcContainer* c = ContainerOf(child); !c || c->GetType() != SRC_MY_COMPUTER) continue;
    FillTreeItem(child);
    found = firstVolume(child);
    if (found) child->setExpanded(true);
  }
  if (!found) return;
  tree_->setCurrentItem(found);
  FillTreeItem(found);
  found->setExpanded(true);
  tree_->scrollToItem(found);
  // Selecting the volume has only started the timer; this shows it without the wait.
  ShowPending();
}

// Works in two stages: it picks the tree entry whose path covers the longest part of the target,
// then walks down by folder name, filling as it goes. FALSE means that the path is no folder or
// that no entry covers it. TRUE may also mean that a folder above the target was selected.
BOOL CSourceBrowserWnd::SelectPath(const CString& path) {
  QFileInfo info(QString::fromStdString(path));
  if (!info.isDir() || !tree_->topLevelItemCount()) return FALSE;
  const CString target = info.absoluteFilePath().toStdString();
  QTreeWidgetItem* top = tree_->topLevelItem(0);
  FillTreeItem(top);
  // The deepest tree child whose path is a prefix of the target: the home folder, else a drive.
  QTreeWidgetItem* best = nullptr;
  size_t bestLength = 0;
  auto consider = [&](QTreeWidgetItem* item) {
    CSrcContainer* c = ContainerOf(item);
    CString p;
    if (!c || !c->GetPath(p) || p.empty()) return;
    // The prefix has to end at a folder boundary. "/home/a" is not taken for "/home/ab", where a
    // 'b' follows, but is for "/home/a/x"; "/" ends in a slash and fits any absolute path. The
    // equality test comes first, so target[p.size()] lies inside the string.
    const bool prefix = target == p || (target.compare(0, p.size(), p) == 0 &&
                                        (p.back() == '/' || target[p.size()] == '/'));
    // Between two entries with paths of the same length, the later one wins.
    if (prefix && p.size() >= bestLength) {
      best = item;
      bestLength = p.size();
    }
  };
  for (int i = 0; i < top->childCount(); ++i) {
    QTreeWidgetItem* child = top->child(i);
    if (ContainerOf(child) && ContainerOf(child)->GetType() == SRC_MY_COMPUTER) {
      FillTreeItem(child);
      for (int j = 0; j < child->childCount(); ++j) consider(child->child(j));
    } else {
      consider(child);
    }
  }
  if (!best) return FALSE;
  QTreeWidgetItem* item = best;
  CString base;
  ContainerOf(item)->GetPath(base);
  // With the base "/home/a" and the target "/home/a/Music/Live", the rest is "/Music/Live". The
  // loop takes "Music", leaves "/Live", then takes "Live" and ends.
  CString rest = target.size() > base.size() ? target.substr(base.size()) : CString();
  while (!rest.empty()) {
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    if (rest.empty()) break;
    const auto slash = rest.find('/');
    const CString name = rest.substr(0, slash);
    rest = slash == CString::npos ? CString() : rest.substr(slash);
    // The children have to exist before the next name can be looked up among them.
    FillTreeItem(item);
    item->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i) {
      auto* folder = dynamic_cast<CSrcFolder*>(ContainerOf(item->child(i)));
      // Upper and lower case count as equal, and the first match wins.
      if (folder && QString::fromUtf8(folder->GetFindData()->cFileName).compare(QString::fromStdString(name),
                                                                                 Qt::CaseInsensitive) == 0)
        next = item->child(i);
    }
    // A name that is not in the tree ends the walk, and the last folder reached is selected.
    if (!next) break;
    item = next;
  }
  tree_->setCurrentItem(item);
  tree_->scrollToItem(item);
  ShowPending();
  return TRUE;
}

// ---- list ----

void CSourceBrowserWnd::ShowContainer(CSrcContainer* container) {
  // The old contents go in this order: the thumbnails stop, the column widths are saved while the
  // header still has its sections, the model lets go of the rows, and only then does the container
  // clear its items. Giving back shown_ may destroy that container, so a caller that passes shown_
  // itself has to hold a reference of its own.
  thumbnails_->Stop();
  SaveColumns();
  rows_->Clear();
  if (shown_) {
    shown_->ClearItems(FALSE);
    shown_->AddRef(FALSE);
    shown_ = nullptr;
  }
  for (DiscWait& wait : discWaits_) wait.show = false;  // this container is shown instead
  // Null simply empties the list. A disc that must be read first leaves it empty as well, until
  // OnDiscRead shows the container.
  if (!container || ReadDiscFirst(container, false, true)) {
    ApplyColumns();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  container->AddRef(TRUE);
  shown_ = container;
  container->FillChildren(FALSE);
  container->FillItems();
  if (!deviceMode_ && (container->GetType() == SRC_FOLDER || container->GetType() == SRC_DRIVE)) {
    CString path;
    // Kept for the next start and for leaving the device mode; both pass it to SelectPath. Tracks
    // and devices are not recorded.
    if (container->GetPath(path)) GetAppSettings().m_lastFolder = path;
  }
  std::vector<CSrcItem*> rows;
  std::vector<CSrcItem*> proxies;
  for (CSrcItem* item : container->Items())
    if (PassesFilter(item)) rows.push_back(item);
  // Titles go in before the rows reach the model, so that the sort below already sees them.
  if (viewMode_ != SRCVIEW_PREVIEW) ApplyStoredTitles(rows);
  if (viewMode_ != SRCVIEW_PREVIEW) {
    // Child containers become proxy rows, which OpenRow follows into the tree. The preview leaves
    // them out.
    for (CSrcContainer* child : container->Children())
      if (PassesFilter(child)) proxies.push_back(new CSrcProxyItem(child));
  }
  // The rows set the columns; proxies of the child containers follow (the sort puts folders first).
  std::vector<CSrcItem*> all = rows;
  all.insert(all.end(), proxies.begin(), proxies.end());
  rows_->SetRows(all);
  for (CSrcItem* proxy : proxies) proxy->AddRef(FALSE);  // the model holds them now
  ApplyColumns();
  // The sort column is carried from one container to the next, and the new one may have fewer
  // columns.
  if (sortColumn_ >= rows_->columnCount()) sortColumn_ = 0;
  rows_->Sort(sortColumn_, ascending_);
  details_->header()->setSortIndicator(sortColumn_, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  QApplication::restoreOverrideCursor();
  // The preview works on the model's rows, so it starts when they are set and sorted.
  if (viewMode_ == SRCVIEW_PREVIEW) thumbnails_->Start();
}

// Widths are stored in average characters and not in pixels, so they survive a change of font. At
// 7 pixels a character, a section of 156 becomes (156 - 16) / 7 = 20, and ApplyColumns turns 20
// back into 156. An empty list has no columns to save, so it does not overwrite a stored layout.
void CSourceBrowserWnd::SaveColumns() {
  if (layoutKey_.empty() || layoutColumns_ <= 0 || !details_) return;
  std::vector<int> widths;
  const int average = std::max(1, details_->fontMetrics().averageCharWidth());
  for (int i = 0; i < layoutColumns_; ++i) widths.push_back(std::max(0, details_->header()->sectionSize(i) - kColumnPadding) / average);
  WriteRegistrySetting("Appearance", layoutKey_.c_str(), FormatColumnLayout(widths).c_str());
}

void CSourceBrowserWnd::ApplyColumns() {
  // The key and the column count are kept so that SaveColumns later writes under the layout that
  // was on screen, not under the one of the next container.
  layoutKey_ = rows_->LayoutKey();
  layoutColumns_ = rows_->Rows().empty() ? 0 : rows_->columnCount();
  const int average = std::max(1, details_->fontMetrics().averageCharWidth());
  std::vector<int> widths;
  for (int i = 0; i < layoutColumns_; ++i) {
    const SrcColumn& c = rows_->Columns()[i];
    // A column without a width of its own starts as wide as its title; a stored layout read below
    // takes precedence.
    widths.push_back(c.width > 0 ? c.width : int(SrcColumnTitle(c).size()));
  }
  CString stored;
  if (!layoutKey_.empty() && ReadRegistrySetting("Appearance", layoutKey_.c_str(), stored))
    ParseColumnLayout(stored, layoutColumns_, widths);
  for (int i = 0; i < layoutColumns_; ++i)
    details_->header()->resizeSection(i, widths[size_t(i)] * average + kColumnPadding);
}

void CSourceBrowserWnd::ClickColumn(int column) {
  // A second click on the same column turns the order round; another column takes over the current
  // direction.
  if (column == sortColumn_) {
    ascending_ = !ascending_;
  } else {
    sortColumn_ = column;
  }
  rows_->Sort(sortColumn_, ascending_);
  details_->header()->setSortIndicator(sortColumn_, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CSourceBrowserWnd::SetViewMode(int mode) {
  if (mode < SRCVIEW_PREVIEW || mode > SRCVIEW_LIST) return;
  const bool wasPreview = viewMode_ == SRCVIEW_PREVIEW;
  viewMode_ = mode;
  rows_->SetThumbnails(mode == SRCVIEW_PREVIEW);
  if (mode == SRCVIEW_DETAILS) {
    // Details has a view of its own. The other modes share the icon view and differ in its flow,
    // icon size and grid, while the model is the same for both.
    right_->setCurrentWidget(details_);
  } else {
    right_->setCurrentWidget(icons_);
    icons_->setViewMode(mode == SRCVIEW_LARGE || mode == SRCVIEW_PREVIEW ? QListView::IconMode : QListView::ListMode);
    icons_->setFlow(mode == SRCVIEW_LIST ? QListView::TopToBottom : QListView::LeftToRight);
    icons_->setWrapping(true);
    const int icon = mode == SRCVIEW_PREVIEW ? ThumbnailPreview::kSide : mode == SRCVIEW_LARGE ? 32 : 16;
    icons_->setIconSize(QSize(icon, icon));
    icons_->setGridSize(mode == SRCVIEW_PREVIEW ? QSize(120, 124) : mode == SRCVIEW_LARGE ? QSize(96, 64) : QSize());
  }
  // Rows differ only between the preview and the rest, because the preview has no child containers
  // and no stored titles. Other changes of mode keep the rows and the selection model's contents.
  if (wasPreview != (mode == SRCVIEW_PREVIEW) && shown_) {
    CSrcContainer* container = shown_;
    container->AddRef(TRUE);
    ShowContainer(container);
    container->AddRef(FALSE);
  }
}

// The filter decides what the whole tree holds, so everything is dropped and built again: first
// the list and pending_, then the tree items, and last the root's children that they referred to.
void CSourceBrowserWnd::SetDeviceMode(bool on) {
  if (on == deviceMode_) return;
  deviceMode_ = on;
  thumbnails_->Stop();
  rows_->Clear();
  if (shown_) {
    shown_->ClearItems(FALSE);
    shown_->AddRef(FALSE);
    shown_ = nullptr;
  }
  SetPending(nullptr);
  tree_->clear();
  root_->ReleaseChildren();
  root_->FillChildren(FALSE);
  BuildTree();
  // The folder recorded before the device mode is still there, since ShowContainer does not record
  // any while the mode is on.
  if (!on) SelectPath(GetAppSettings().m_lastFolder.empty() ? DefaultFolder() : GetAppSettings().m_lastFolder);
}

QWidget* CSourceBrowserWnd::ActiveList() const { return right_->currentWidget(); }

QWidget* CSourceBrowserWnd::FileList() const { return viewMode_ == SRCVIEW_PREVIEW ? nullptr : ActiveList(); }

QWidget* CSourceBrowserWnd::ThumbnailList() const { return viewMode_ == SRCVIEW_PREVIEW ? ActiveList() : nullptr; }

std::vector<CSrcItem*> CSourceBrowserWnd::SelectedRows() const {
  auto* view = static_cast<QAbstractItemView*>(ActiveList());
  std::vector<int> rows;
  for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
  // The selection model gives the rows in the order they were picked; sorting puts drags and
  // inserts in the order shown.
  std::sort(rows.begin(), rows.end());
  std::vector<CSrcItem*> out;
  for (int r : rows)
    if (CSrcItem* item = rows_->Row(r)) out.push_back(item);
  return out;
}

// ---- drags and F7 ----

int CSourceBrowserWnd::BuildPayload(bool fromTree) {
  // Fills payload_, which drags, inserts and the menu's tests share, and returns how much went in;
  // 0 leaves it empty.
  payload_.Clear();
  std::vector<CSrcNode*> nodes;
  if (fromTree) {
    if (CSrcContainer* c = ContainerOf(tree_->currentItem())) nodes.push_back(c);
  } else {
    for (CSrcItem* item : SelectedRows()) nodes.push_back(item);
  }
  // The first node decides: it opens the payload for the number of nodes selected, and if it
  // refuses there is no drag.
  if (nodes.empty() || !nodes.front()->BeginDrag(&payload_, int(nodes.size()))) {
    payload_.Clear();
    return 0;
  }
  int index = 0;
  for (CSrcNode* node : nodes) node->AddToDrag(&payload_, &index);
  // The count announced was the number of nodes; it is cut to the index that adding them reached.
  payload_.ShrinkCount(UINT(index));
  return index;
}

QMimeData* CSourceBrowserWnd::MakeDragData(bool fromTree) {
  // Without data the view starts no drag.
  if (BuildPayload(fromTree) == 0) return nullptr;
  auto* data = new QMimeData;
  // The drag carries the address of this browser and not the contents, so payload_ has to stay
  // filled until the drop.
  data->setData(kSourceDragMime, QByteArray::number(qulonglong(reinterpret_cast<quintptr>(this))));
  if (payload_.Kind() == DRAG_KIND_FILES) {  // other programs get the files as addresses
    QList<QUrl> urls;
    for (UINT i = 0; i < payload_.Remaining(); ++i) {
      WIN32_FIND_DATA record;
      if (!payload_.GetFile(record, int(i))) continue;
      const QString name = QString::fromUtf8(record.cFileName);
      // A name that is already a full path is used as it is. Otherwise the origin goes in front,
      // so "a.wav" from "/music" becomes "/music/a.wav".
      urls << QUrl::fromLocalFile(name.startsWith('/') ? name : QString::fromUtf8(payload_.Origin()) + "/" + name);
    }
    data->setUrls(urls);
  }
  return data;
}

BOOL CSourceBrowserWnd::InsertIntoProject() {
  CCDWindow* window = CCDWindow::Get();
  // The tree is the source when it has the focus, and also when nothing is picked in the list.
  const bool fromTree = tree_->hasFocus() || SelectedRows().empty();
  BOOL taken = FALSE;
  if (window && BuildPayload(fromTree) > 0) {
    taken = window->Drop(&payload_, -1, -1, 0, kDropInsertAtSelection);
    // A selection that takes nothing beside it may still take the same payload into itself.
    if (!taken) taken = window->Drop(&payload_, -1, -1, 0, kDropIntoSelection);
  }
  payload_.Clear();
  return taken;
}

// Builds the payload exactly as InsertIntoProject would, but just asks, so the command is offered
// when the insert has a chance. The shared payload_ is empty afterwards.
bool CSourceBrowserWnd::SelectionInsertable() {
  CCDWindow* window = CCDWindow::Get();
  const bool fromTree = tree_->hasFocus() || SelectedRows().empty();
  const bool taken = window && BuildPayload(fromTree) > 0 && window->CanInsert(&payload_);
  payload_.Clear();
  return taken;
}

// ---- rows ----

namespace {

// The row as a CD track that holds audio; null for any other row.
CSrcTrackItem* AudioTrackRow(CSrcItem* item) {
  if (!item || (item->GetType() != SRC_TRACK && item->GetType() != SRC_ENGINE_TRACK)) return nullptr;
  auto* track = static_cast<CSrcTrackItem*>(item);
  // Bit 0x04 of a CD track's control field marks a data track, which cannot be played.
  return track->GetControl() & 0x04 ? nullptr : track;
}

}  // namespace

void CSourceBrowserWnd::OpenRow(const QModelIndex& index) {
  CSrcItem* item = rows_->Row(index.row());
  if (!item) return;
  if (item->GetType() == SRC_PROXY) {
    CSrcContainer* container = static_cast<CSrcProxyItem*>(item)->GetContainer();
    QTreeWidgetItem* current = tree_->currentItem();
    if (!current) return;
    // The tree entry is opened so that the row's container has an item there; it is found by its
    // pointer, not by its name.
    FillTreeItem(current);
    current->setExpanded(true);
    for (int i = 0; i < current->childCount(); ++i)
      if (ContainerOf(current->child(i)) == container) {
        tree_->setCurrentItem(current->child(i));
        // Showing the container replaces the rows, the opened one among them, so item must not be
        // used after this call.
        ShowPending();
        return;
      }
    return;
  }
  if (item->GetType() == SRC_FILE) {
    CString path;
    if (static_cast<CSrcFileItem*>(item)->GetPath(path)) proc::OpenWithDesktop(path);
  }
  if (CSrcTrackItem* track = AudioTrackRow(item); track && !g_bWriting)  // the engine is the write's
    PlayTrackAudio(track->GetAdapter(), track->GetTarget(), track->GetLun(), track->GetTrackNumber(),
                   track->GetStart(), track->GetLength());
}

void CSourceBrowserWnd::ShowRowMenu(const QPoint& at) {
  auto* view = static_cast<QAbstractItemView*>(ActiveList());
  const QModelIndex index = view->indexAt(at);
  CSrcItem* item = rows_->Row(index.row());
  if (!item) return;
  // The commands work on the current row, so the row under the pointer has to become current
  // before the menu opens.
  view->setCurrentIndex(index);
  const std::vector<SourceMenuEntry> entries = SourceContextMenuEntries(item->GetContextMenu());
  if (entries.empty()) return;
  QMenu menu(this);
  for (const SourceMenuEntry& e : entries) {
    if (!e.command) {
      menu.addSeparator();
      continue;
    }
    QString text = Res(e.text);
    QAction* action = menu.addAction(text);
    CCmdUI ui;
    ui.id = e.command;
    OnUpdateCommand(ui);
    // A command that OnUpdateCommand does not know stays enabled.
    action->setEnabled(!ui.handled || ui.enabled);
    const UINT id = e.command;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  menu.exec(view->viewport()->mapToGlobal(at));
}

// ---- commands ----

bool CSourceBrowserWnd::OnCommand(UINT id) {
  switch (id) {
    case IDC_SRC_LARGE_ICONS: SetViewMode(SRCVIEW_LARGE); return true;
    case IDC_SRC_SMALL_ICONS: SetViewMode(SRCVIEW_SMALL); return true;
    case IDC_SRC_DETAILS: SetViewMode(SRCVIEW_DETAILS); return true;
    case IDC_SRC_LIST: SetViewMode(SRCVIEW_LIST); return true;
    case IDC_SRC_PREVIEW: SetViewMode(SRCVIEW_PREVIEW); return true;
    case IDC_SRC_INSERT: InsertIntoProject(); return true;
    case IDC_SRC_REFRESH: Refresh(); return true;
    case IDC_SRC_SELECT_ALL: static_cast<QAbstractItemView*>(ActiveList())->selectAll(); return true;
    case IDC_SRC_INVERT: {
      auto* view = static_cast<QAbstractItemView*>(ActiveList());
      QItemSelection all(rows_->index(0, 0), rows_->index(rows_->rowCount() - 1, rows_->columnCount() - 1));
      // Toggling the range from the first cell to the last turns each row's state round.
      view->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
      return true;
    }
    case IDC_SRC_VIEW:
    case IDC_SRC_PLAY:
    case IDC_SRC_OPEN: {
      // Opening, viewing and playing are one action, as OpenRow goes by the type of the row.
      const QModelIndex index = static_cast<QAbstractItemView*>(ActiveList())->currentIndex();
      if (index.isValid()) OpenRow(index);
      return true;
    }
    case IDC_SRC_RESCAN_CD: RescanComputer(); return true;
    case IDC_SRC_CDDB_SETTINGS: OpenCddbSettings(this); return true;
    case IDC_SRC_SEARCH: SearchShownFolder(); return true;
    case IDC_SRC_EDIT_TITLES: EditTitles(); return true;
    case IDC_SRC_CDDB_INFO: LookUpTitles(Z30_CDDB_DISC_INFO); return true;
    case IDC_SRC_CDDB_SEARCH: LookUpTitles(Z30_CDDB_SEARCH); return true;
    default: return false;
  }
}

CSrcTrackItem* CSourceBrowserWnd::FocusedTrack() const {
  CSrcItem* item = rows_->Row(static_cast<QAbstractItemView*>(ActiveList())->currentIndex().row());
  // Data tracks count here too, unlike in AudioTrackRow.
  if (!item || (item->GetType() != SRC_TRACK && item->GetType() != SRC_ENGINE_TRACK)) return nullptr;
  return static_cast<CSrcTrackItem*>(item);
}

void CSourceBrowserWnd::EditTitles() {
  CSrcItem* item = rows_->Row(static_cast<QAbstractItemView*>(ActiveList())->currentIndex().row());
  if (!item) return;
  int changed = 0;
  if (CSrcTrackItem* track = FocusedTrack()) {
    changed = Z30_EditTitles(track->GetAdapter(), track->GetTarget(), track->GetLun());
  } else if (item->GetType() == SRC_FILE) {
    CString folder, name;
    if (shown_ && shown_->GetPath(folder)) changed = Z30_EditFileTitles((folder + "/" + item->GetName(name)).c_str());
  }
  // The rows hold the old titles, so a change fills the list again.
  if (changed) RefillShown();
}

void CSourceBrowserWnd::LookUpTitles(int mode) {
  CSrcTrackItem* track = FocusedTrack();
  if (track && Z30_Cddb(track->GetAdapter(), track->GetTarget(), mode, track->GetLun())) RefillShown();
}

void CSourceBrowserWnd::RefillShown() {
  CSrcContainer* container = shown_;
  if (!container) return;
  container->AddRef(TRUE);  // the container outlives its own release in ShowContainer
  ShowContainer(container);
  container->AddRef(FALSE);
}

void CSourceBrowserWnd::ApplyStoredTitles(const std::vector<CSrcItem*>& rows) {
  // The first row speaks for all: if it is no track nothing is looked up, and its adapter, target
  // and LUN name the disc for the whole list.
  if (rows.empty() || (rows[0]->GetType() != SRC_TRACK && rows[0]->GetType() != SRC_ENGINE_TRACK)) return;
  auto* first = static_cast<CSrcTrackItem*>(rows[0]);
  std::vector<CString> titles;
  const int known = LoadObjTitles(titles, first->GetAdapter(), first->GetTarget(), first->GetLun());
  if (!known) return;
  for (CSrcItem* row : rows) {
    if (row->GetType() != SRC_TRACK && row->GetType() != SRC_ENGINE_TRACK) continue;
    auto* track = static_cast<CSrcTrackItem*>(row);
    const int number = track->GetTrackNumber();
    // Track numbers start at 1 and the titles at 0, so track 3 takes titles[2]. A number outside
    // the list or an empty title leaves the row as it was.
    if (number < 1 || size_t(number) > titles.size() || titles[size_t(number - 1)].empty()) continue;
    track->SetState(known);
    track->SetTitle(titles[size_t(number - 1)].c_str());
  }
}

void CSourceBrowserWnd::SearchShownFolder() {
  CString folder;
  const int type = shown_ ? shown_->GetType() : -1;
  // Only a folder or a drive with a path can be searched; anything else, or an empty list,
  // searches the default folder.
  if (!((type == SRC_FOLDER || type == SRC_DRIVE) && shown_->GetPath(folder) && !folder.empty()))
    folder = DefaultFolder();
  if (!proc::SearchInFolder(folder))
    GetMessageService().Show({LoadResString(IDS_SRC_NO_SEARCH_PROGRAM), GetAppName(), MB_OK | MB_ICONINFORMATION});
}

bool CSourceBrowserWnd::OnUpdateCommand(CCmdUI& ui) {
  const int modes[] = {IDC_SRC_PREVIEW, 0, IDC_SRC_LARGE_ICONS, IDC_SRC_SMALL_ICONS, IDC_SRC_DETAILS, IDC_SRC_LIST};
  for (int mode = SRCVIEW_PREVIEW; mode <= SRCVIEW_LIST; ++mode) {
    // The table is indexed by the view mode itself, with the preview moved to slot 0, so its order
    // has to follow the SRCVIEW values.
    if (ui.id == UINT(modes[mode == SRCVIEW_PREVIEW ? 0 : mode])) {
      ui.Enable(true);
      ui.SetCheck(viewMode_ == mode);
      return true;
    }
  }
  switch (ui.id) {
    case IDC_SRC_INSERT: ui.Enable(SelectionInsertable()); return true;
    case IDC_SRC_SELECT_ALL:
    case IDC_SRC_INVERT:
    case IDC_SRC_OPEN: ui.Enable(true); return true;
    case IDC_SRC_VIEW:
    case IDC_SRC_PLAY: {
      CSrcItem* item = rows_->Row(static_cast<QAbstractItemView*>(ActiveList())->currentIndex().row());
      // The conditions match those of OpenRow: a file can be opened at any time, an audio track
      // only while no write runs.
      ui.Enable(item && (item->GetType() == SRC_FILE || (AudioTrackRow(item) && !g_bWriting)));
      return true;
    }
    case IDC_SRC_CDDB_SETTINGS: ui.Enable(CddbLibraryPresent()); return true;
    case IDC_SRC_EDIT_TITLES: ui.Enable(FocusedTrack() != nullptr); return true;  // media files keep no titles
    case IDC_SRC_CDDB_INFO:
    case IDC_SRC_CDDB_SEARCH: ui.Enable(true); return true;
    case IDC_SRC_SEARCH: ui.Enable(true); return true;
    default: return false;
  }
}

// Moves the focus to the other side and tells whether the tree has it now.
bool CSourceBrowserWnd::OnTabulator() {
  if (tree_->hasFocus()) {
    ActiveList()->setFocus();
    return false;
  }
  tree_->setFocus();
  return true;
}

// With the focus in the tree all of it is read again; otherwise just the branch of the current
// entry is, and the list with it.
void CSourceBrowserWnd::Refresh() {
  if (tree_->hasFocus()) return RescanKeepingPlace();
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  CSrcContainer* container = ContainerOf(item);
  if (container && container->GetType() == SRC_MY_COMPUTER) return RescanComputer();  // the drives are asked aside
  // The desktop is filled again with the drives' last answer, and they are asked again aside.
  if (container && container->GetType() == SRC_DESKTOP) RescanComputer();
  const bool wasCurrent = tree_->currentItem() == item;
  SetPending(nullptr);
  item->setExpanded(false);
  qDeleteAll(item->takeChildren());
  // The flag has to be cleared, as FillTreeItem would otherwise return at once. The tree items
  // went first, giving up their references before the container releases its children.
  item->setData(0, Qt::UserRole + 2, false);
  if (container) container->ReleaseChildren();
  FillTreeItem(item);
  item->setExpanded(true);
  if (wasCurrent || !tree_->currentItem()) tree_->setCurrentItem(item);
  // The entry was current all along, so no selection signal need come; the container is set
  // pending by hand.
  SetPending(ContainerOf(tree_->currentItem()));
  ShowPending();
}

namespace {

// Gives the texts from the top entry down to this one, a form that outlives the deletion of the
// items. No item gives an empty list.
std::vector<CString> NamesFromTheTop(const QTreeWidgetItem* item) {
  std::vector<CString> names;
  for (; item; item = item->parent()) names.insert(names.begin(), item->text(0).toStdString());
  return names;
}

// The branch counts as within itself, and a null item lies in no branch.
bool IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* branch) {
  for (; item; item = item->parent())
    if (item == branch) return true;
  return false;
}

}  // namespace

CSourceBrowserWnd::TreePlace CSourceBrowserWnd::PlaceIn(QTreeWidgetItem* branch) const {
  TreePlace place;
  // The iterator would run on into the entries after the branch, so IsWithin ends the loop.
  // Parents come before their children, so RestorePlace opens the outer ones first.
  for (QTreeWidgetItemIterator it(branch); *it && IsWithin(*it, branch); ++it)
    if ((*it)->isExpanded()) place.open.push_back(NamesFromTheTop(*it));
  place.current = NamesFromTheTop(tree_->currentItem());
  return place;
}

// Follows the names from the top and fills each level on the way, so it also reaches entries that
// were not open yet. If the last name of top, A, B is gone, the result is A with nearest set and
// null without it.
QTreeWidgetItem* CSourceBrowserWnd::ItemAtPath(const std::vector<CString>& path, bool nearest) {
  QTreeWidgetItem* item = tree_->topLevelItem(0);
  if (!item || path.empty() || item->text(0).toStdString() != path[0]) return nullptr;
  for (size_t i = 1; i < path.size(); ++i) {
    FillTreeItem(item);
    QTreeWidgetItem* next = nullptr;
    const QString name = QString::fromStdString(path[i]);
    for (int c = 0; c < item->childCount() && !next; ++c)
      if (item->child(c)->text(0) == name) next = item->child(c);
    if (!next) return nearest ? item : nullptr;
    item = next;
  }
  return item;
}

void CSourceBrowserWnd::RestorePlace(const TreePlace& place) {
  for (const std::vector<CString>& path : place.open)
    if (QTreeWidgetItem* item = ItemAtPath(path, false)) {
      FillTreeItem(item);
      item->setExpanded(true);
    }
  // The selection falls back to the nearest entry that is left, while a branch that is gone is
  // simply not opened.
  if (QTreeWidgetItem* item = ItemAtPath(place.current, true); item && item != tree_->currentItem()) {
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item);
  }
}

std::vector<CString> CSourceBrowserWnd::PickedRowNames() const {
  std::vector<CString> names;
  for (CSrcItem* row : SelectedRows()) names.push_back(row->GetNameText());
  return names;
}

void CSourceBrowserWnd::PickRows(const std::vector<CString>& names) {
  if (names.empty()) return;
  auto* view = static_cast<QAbstractItemView*>(ActiveList());
  QItemSelectionModel* picks = view->selectionModel();
  bool first = true;
  const std::vector<CSrcItem*>& rows = rows_->Rows();
  for (size_t r = 0; r < rows.size(); ++r) {
    if (std::find(names.begin(), names.end(), rows[r]->GetNameText()) == names.end()) continue;
    const QModelIndex index = rows_->index(int(r), 0);
    picks->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first match becomes the current row without touching the selection. Rows are matched by
    // name, so several with the same name are all picked.
    if (first) picks->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    first = false;
  }
}

void CSourceBrowserWnd::RescanKeepingPlace() {
  QTreeWidgetItem* top = tree_->topLevelItem(0);
  if (!top || !root_) return;
  // The drives are asked again aside; their answer fills "Computer" again in place.
  RescanComputer();
  // Names are taken now, because the items and rows they come from are deleted below.
  const TreePlace place = PlaceIn(top);
  const std::vector<CString> picked = PickedRowNames();
  showTimer_.stop();
  SetPending(nullptr);
  {
    const bool blocked = tree_->blockSignals(true);  // the items going on the way are no selection of the user's
    qDeleteAll(top->takeChildren());
    top->setData(0, Qt::UserRole + 2, false);
    root_->ReleaseChildren();
    FillTreeItem(top);
    top->setExpanded(true);
    RestorePlace(place);
    tree_->blockSignals(blocked);
  }
  // The list is filled again from the item selected.
  SetPending(ContainerOf(tree_->currentItem()));
  ShowPending();
  // With the signals blocked the selection set nothing pending, so that was done by hand above.
  // Picks come back only if the same entry is still current; in another folder equal names would
  // mean other files.
  if (NamesFromTheTop(tree_->currentItem()) == place.current) PickRows(picked);
}

bool CSourceBrowserWnd::AsksDrives() const { return drives_ && drives_->Pending() > 0; }

bool CSourceBrowserWnd::ReadsDisc() const { return discs_ && discs_->Pending() > 0; }

bool CSourceBrowserWnd::ReadDiscFirst(CSrcContainer* container, bool tree, bool show) {
  DiscQuestion question;
  // Returns true when the caller must stop and wait for the disc. While OnDiscRead hands over a
  // listing, takingDisc_ lets the fill go through, as it would otherwise ask for the same disc
  // again.
  if (takingDisc_ || !container->DiscReadsOfFill(question)) return false;
  for (DiscWait& wait : discWaits_)
    if (wait.container == container) {  // asked already: its answer serves this fill too
      wait.tree |= tree;
      wait.show |= show;
      return true;
    }
  // Keeps the container alive until the answer comes, even if the tree drops it meanwhile.
  container->AddRef(TRUE);
  discWaits_.push_back({container, tree, show});
  if (!discs_) discs_ = new DriveAnswers(this);
  // The work is split in two: this function reads the disc from its copy of the question, and the
  // one it returns brings the listing into the window.
  discs_->Ask([this, container, question]() -> DriveAnswers::Answer {
    std::shared_ptr<DiscListing> listing = ReadDiscListing(question);
    return [this, container, listing] { OnDiscRead(container, listing); };
  });
  return true;
}

void CSourceBrowserWnd::OnDiscRead(CSrcContainer* container, std::shared_ptr<DiscListing> listing) {
  auto at = std::find_if(discWaits_.begin(), discWaits_.end(), [container](const DiscWait& w) { return w.container == container; });
  if (at == discWaits_.end()) return;
  const DiscWait wait = *at;
  // The entry is copied and removed before the fills, which may change discWaits_ themselves.
  discWaits_.erase(at);
  // The listing is known just for the fills below and is taken back after them, so a later refresh
  // reads the disc anew.
  SetKnownDiscListing(std::move(listing));
  takingDisc_ = true;
  if (wait.tree) {
    // The container's tree item, unless it went meanwhile (the tree was filled again).
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
      if (ContainerOf(*it) == container) {
        FillTreeItem(*it);
        break;
      }
  }
  if (wait.show && container->GetParent()) ShowContainer(container);  // not when "Computer" was filled anew
  takingDisc_ = false;
  SetKnownDiscListing(nullptr);
  // This is the reference taken in ReadDiscFirst; it goes last because the fills still use the
  // container.
  container->AddRef(FALSE);
}

void CSourceBrowserWnd::RescanComputer() {
  // The drives are left alone while a disc is written or a device is busy.
  if (g_bWriting || g_bDeviceBusy) return;
  if (!drives_) drives_ = new DriveAnswers(this);
  if (drives_->Pending() > 0) {
    // However many requests come during one scan, they lead to one more.
    rescanAgain_ = true;  // asked again once the answer under way came
    return;
  }
  // Read here and passed by value, so the scan does not touch the settings.
  const BOOL allLuns = GetAppSettings().m_scanAllLuns;
  drives_->Ask([this, allLuns]() -> DriveAnswers::Answer {
    auto drives = std::make_shared<const ComputerDrives>(AskComputerDrives(allLuns, true));
    return [this, drives] {
      // This fill and the later ones take the answer instead of asking the drives themselves.
      SetKnownComputerDrives(drives);
      RefillComputer();
      if (rescanAgain_) {
        rescanAgain_ = false;
        RescanComputer();
      }
    };
  });
}

void CSourceBrowserWnd::OnRecordersListed() {
  // A listing of the drives under way fills "Computer" with the new marks when it answers.
  if (!AsksDrives()) RefillComputer();
}

void CSourceBrowserWnd::RefillComputer() {
  QTreeWidgetItem* top = tree_->topLevelItem(0);
  if (!top) return;
  for (int i = 0; i < top->childCount(); ++i) {
    QTreeWidgetItem* item = top->child(i);
    CSrcContainer* computer = ContainerOf(item);
    if (!computer || computer->GetType() != SRC_MY_COMPUTER) continue;
    bool showsInside = false;
    // Goes up from the container shown, so a folder deep inside a drive counts as well.
    for (CSrcContainer* c = shown_; c; c = c->GetParent()) showsInside |= c == computer;
    // The open branches and the selection inside "Computer" stay where their names still are; a folder of
    // a volume that stays is found again by its path when its volume's name changed.
    const TreePlace place = PlaceIn(item);
    const bool selectedInside = IsWithin(tree_->currentItem(), item);
    CString folder;
    if (CSrcContainer* c = ContainerOf(tree_->currentItem());
        selectedInside && c && (c->GetType() == SRC_FOLDER || c->GetType() == SRC_DRIVE) && !c->GetPath(folder))
      folder.clear();
    const std::vector<CString> picked = showsInside ? PickedRowNames() : std::vector<CString>();
    const std::vector<CString> shownPath = NamesFromTheTop(tree_->currentItem());
    // The list is emptied first, since the container shown and its rows are about to be released
    // with their parent.
    if (showsInside) ShowContainer(nullptr);
    const bool blocked = tree_->blockSignals(true);  // the items going on the way are no selection of the user's
    // The selection moves up to "Computer" before the selected item is deleted, so that the tree
    // does not choose another entry on its own.
    if (selectedInside && tree_->currentItem() != item) tree_->setCurrentItem(item);
    SetPending(nullptr);
    qDeleteAll(item->takeChildren());
    item->setData(0, Qt::UserRole + 2, false);
    computer->ReleaseChildren();
    FillTreeItem(item);
    RestorePlace(place);
    tree_->blockSignals(blocked);
    const bool placeKept = NamesFromTheTop(tree_->currentItem()) == shownPath;
    // If the names no longer lead to the old entry but its folder still exists, it is found by
    // path. SelectPath shows it as well, so the rest is skipped.
    if (selectedInside && !placeKept && !folder.empty() && QFileInfo(QString::fromStdString(folder)).isDir() &&
        SelectPath(folder))
      continue;
    // The list is filled again if it was emptied above or if the selection had to move; a list
    // showing something outside "Computer" is left as it is.
    if (showsInside || (selectedInside && !placeKept)) {
      SetPending(ContainerOf(tree_->currentItem()));
      ShowPending();
      if (placeKept) PickRows(picked);
    }
  }
}

bool CSourceBrowserWnd::OnDeviceChange() {
  // The mounted volumes show at once, the drives as last answered; the drives are asked again aside and
  // "Computer" is filled again when they answered.
  if (!g_bWriting && !g_bDeviceBusy) RefillComputer();
  // Makes the same test for a running write itself, so it needs no condition here.
  RescanComputer();
  return true;
}
