/*
 * Shows one vector of records, rows_, in two widgets at once: entry i of the icon list and of the
 * detail tree stands for rows_[i]. Initialise needs m_pList set and loads favourites, tabs, view
 * mode and rows before the event loop starts. A tab change rebuilds everything through Refresh,
 * and a row picked in either view passes through FollowRow and SelectRow to OnRowSelected, which
 * sets description, name and buttons. While code itself changes the widgets, filling_ keeps their
 * signals from re-entering this path. Only accept hands the chosen record and name to the caller.
 */
#include "CNewProjectDlg.h"
#include "QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "AppMessages.h"
#include "DialogTextIds.h"
#include "HtmlHelp.h"
#include "LocaleDateTime.h"
#include "NewProjectChoices.h"
#include "OleDateTime.h"
#include "PlugMgr.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "WindowHelpers.h"

namespace {

enum : UINT {
  kIdsColumnProjects = 254,
  kIdsColumnProjectFile = 913,
  kIdsColumnDateTime = 410,
  kIdsNewProjectFile = 912,
  kIdsNotAvailable = 490,
  kIdsTipLargeIcons = 1105,
  kIdsTipSmallIcons = 1106,
  kIdsTipDetails = 1107,
  kIdsAddFavorite = 1103,
  kIdsTipDelete = 1104,
  kIdsTipOpen = 1122,
  kIdsNewProjectCaption = 6070000,
  kIdsProjectNameLabel = 6070001,
  kIdsShowAtStartup = 6070002,
  kIdsDeleteButton = 6070003,
  kIdsOpenButton = 6070004,
  kIdsAddFavoriteButton = 6070005,
};

// Written only by accept, so a dialog left by Cancel or Open does not change the mode the next one
// starts with.
int g_lastViewMode = CNewProjectDlg::kLargeIcons;
// A static inside the function exists from the first call on, so a source can be installed even
// while other globals are still being initialised. It stays empty until then, and TypeIcon tests
// for that.
std::function<QIcon(int)>& TypeIconSource() {
  static std::function<QIcon(int)> source;
  return source;
}


const char* TabIconName(WORD category) {
  switch (category) {
    case kFavoritesCategory: return "favorites";
    case PCAT_DATA: return "media-optical-data";
    case PCAT_AUDIO: return "media-optical-audio";
    case PCAT_VIDEO: return "media-optical-video";
    case PCAT_COPY: return "tools-media-optical-copy";
    default: return "media-optical";
  }
}

// Without an installed source all records share one theme icon, and the image index is not looked
// up at all.
QIcon TypeIcon(const ZEB_PLUGINFO* record) {
  if (TypeIconSource()) return TypeIconSource()(GetProjectTypeImage(record));
  return QIcon::fromTheme("media-optical");
}

// "/data/a.zeb" gives "a.zeb"; a path without a slash comes back whole.
CString FileNamePart(const CString& path) {
  size_t slash = path.rfind('/');
  return slash == CString::npos ? path : path.substr(slash + 1);
}

QPushButton* IconButton(const char* iconName, UINT tip, QWidget* parent) {
  auto* button = new QPushButton(QIcon::fromTheme(iconName), QString(), parent);
  button->setToolTip(Res(tip));
  button->setCheckable(false);
  return button;
}

}  // namespace

void CNewProjectDlg::SetTypeIconSource(std::function<QIcon(int)> source) { TypeIconSource() = std::move(source); }
int CNewProjectDlg::LastViewMode() { return g_lastViewMode; }

// Builds widgets and connections only. Rows, tabs and check state come from Initialise, since the
// caller sets m_pList and m_bShowAtStartup after construction.
CNewProjectDlg::CNewProjectDlg(QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kMainWindow);
  setObjectName("NewProjectDialog");
  setWindowTitle(Res(kIdsNewProjectCaption));
  setWindowIcon(QIcon::fromTheme("document-new"));

  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("NewProjectTabs");
  tabs_->setIconSize(QSize(24, 24));
  tabs_->setExpanding(false);
  tabs_->setDocumentMode(true);
  layout->addWidget(tabs_);

  auto* tools = new QHBoxLayout;
  addFavorite_ = IconButton("favorites", kIdsAddFavorite, this);
  addFavorite_->setText(Res(kIdsAddFavoriteButton));
  addFavorite_->setObjectName("AddFavorite");
  delete_ = IconButton("edit-delete", kIdsTipDelete, this);
  delete_->setText(Res(kIdsDeleteButton));
  delete_->setObjectName("DeleteEntry");
  QPushButton* large = IconButton("view-list-icons", kIdsTipLargeIcons, this);
  QPushButton* small = IconButton("view-list-text", kIdsTipSmallIcons, this);
  QPushButton* details = IconButton("view-list-details", kIdsTipDetails, this);
  QPushButton* open = IconButton("document-open", kIdsTipOpen, this);
  large->setObjectName("LargeIcons");
  small->setObjectName("SmallIcons");
  details->setObjectName("Details");
  open->setText(Res(kIdsOpenButton));
  open->setObjectName("OpenProject");
  for (QWidget* w : {static_cast<QWidget*>(addFavorite_), static_cast<QWidget*>(delete_)}) tools->addWidget(w);
  tools->addStretch();
  for (QPushButton* b : {large, small, details}) {
    b->setAutoDefault(false);
    tools->addWidget(b);
  }
  tools->addWidget(open);
  // Push buttons in a QDialog are auto-default and would take over the Enter key when focused.
  // Switched off here and for the view buttons, so that Enter stays with OK.
  for (QPushButton* b : {addFavorite_, delete_, open}) b->setAutoDefault(false);
  layout->addLayout(tools);

  auto* split = new QSplitter(Qt::Horizontal, this);
  views_ = new QStackedWidget(split);
  icons_ = new QListWidget(views_);
  icons_->setObjectName("NewProjectIcons");
  // Qt's icon mode would otherwise let the user drag entries about. A property set explicitly is
  // kept by the later setViewMode calls.
  icons_->setMovement(QListView::Static);
  icons_->setResizeMode(QListView::Adjust);
  icons_->setWordWrap(true);
  details_ = new QTreeWidget(views_);
  details_->setObjectName("NewProjectDetails");
  details_->setRootIsDecorated(false);
  details_->setHeaderLabels({Res(kIdsColumnProjects), Res(kIdsColumnProjectFile), Res(kIdsColumnDateTime)});
  views_->addWidget(icons_);
  views_->addWidget(details_);
  description_ = new QTextEdit(split);
  description_->setObjectName("NewProjectDescription");
  description_->setReadOnly(true);
  description_->setBackgroundRole(QPalette::Button);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);

  auto* nameRow = new QHBoxLayout;
  auto* nameLabel = new QLabel(Res(kIdsProjectNameLabel), this);
  name_ = new QLineEdit(this);
  name_->setObjectName("ProjectName");
  nameLabel->setBuddy(name_);
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(name_, 1);
  layout->addLayout(nameRow);

  auto* bottom = new QHBoxLayout;
  startup_ = new QCheckBox(Res(kIdsShowAtStartup), this);
  startup_->setObjectName("ShowAtStartup");
  bottom->addWidget(startup_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Res(kIdsButtonOk), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(Res(kIdsButtonCancel), QDialogButtonBox::RejectRole);
  bottom->addWidget(buttons);
  layout->addLayout(bottom);

  connect(buttons, &QDialogButtonBox::accepted, this, &CNewProjectDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CNewProjectDlg::reject);
  connect(addFavorite_, &QPushButton::clicked, this, &CNewProjectDlg::OnAddFavorite);
  connect(delete_, &QPushButton::clicked, this, &CNewProjectDlg::OnDelete);
  connect(open, &QPushButton::clicked, this, &CNewProjectDlg::OnOpen);
  connect(large, &QPushButton::clicked, this, [this] { SetViewMode(kLargeIcons); });
  connect(small, &QPushButton::clicked, this, [this] { SetViewMode(kSmallIcons); });
  connect(details, &QPushButton::clicked, this, [this] { SetViewMode(kDetails); });
  // BuildTabs adds and removes tabs, which also raises currentChanged; filling_ holds back a
  // Refresh for each of those steps.
  connect(tabs_, &QTabBar::currentChanged, this, [this] {
    if (!filling_) Refresh();
  });
  // One selection for both views: a row chosen in one is the row of the other.
  connect(icons_, &QListWidget::itemSelectionChanged, this, [this] {
    // An emptied selection is passed on as row -1, the same value that selected_ uses for "no
    // row".
    const QList<QListWidgetItem*> chosen = icons_->selectedItems();
    FollowRow(chosen.isEmpty() ? -1 : icons_->row(chosen.front()));
  });
  connect(details_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> chosen = details_->selectedItems();
    FollowRow(chosen.isEmpty() ? -1 : details_->indexOfTopLevelItem(chosen.front()));
  });
  connect(icons_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(details_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  resize(SizeWithinScreen(this, QSize(640, 440)));
}

// The order matters: Refresh asks CurrentCategory, so the tabs must exist, and it sizes the detail
// columns only if the view mode is already set. BuildTabs mutes the tab signal, hence the explicit
// Refresh at the end.
void CNewProjectDlg::Initialise() {
  LoadFavorites();
  startup_->setChecked(m_bShowAtStartup);
  BuildTabs();
  SetViewMode(g_lastViewMode);
  Refresh();
}

int CNewProjectDlg::DoModal() {
  Initialise();
  return exec();
}

void CNewProjectDlg::BuildTabs() {
  filling_ = true;
  while (tabs_->count()) tabs_->removeTab(0);
  // Tab i belongs to categories_[i]; CurrentCategory and SelectTab rely on both having the same
  // order.
  categories_ = TabCategories(m_pList);
  for (WORD category : categories_) tabs_->addTab(QIcon::fromTheme(TabIconName(category)), Q(CategoryCaption(category)));
  tabs_->setCurrentIndex(0);
  filling_ = false;
}

// Falls back to the favourites category when there is no current tab or its index has no category.
WORD CNewProjectDlg::CurrentCategory() const {
  const int tab = tabs_->currentIndex();
  return tab >= 0 && size_t(tab) < categories_.size() ? categories_[size_t(tab)] : kFavoritesCategory;
}

// Changing the tab triggers Refresh through currentChanged. A category without a tab, or the one
// already shown, changes nothing.
void CNewProjectDlg::SelectTab(WORD category) {
  for (size_t i = 0; i < categories_.size(); ++i)
    if (categories_[i] == category) tabs_->setCurrentIndex(int(i));
}

// Rebuilds both views from the current tab's records. Each record adds exactly one entry to each
// view, even when its file is missing, because row numbers must agree with rows_.
void CNewProjectDlg::Refresh() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  filling_ = true;
  icons_->clear();
  details_->clear();
  description_->clear();
  rows_ = RowsForTab(m_pList, CurrentCategory());
  for (ZEB_PLUGINFO* r : rows_) {
    // The flag alone is not enough: the path is used below, so an entry without one is shown like
    // a project type, under its display name.
    const bool history = (r->dwFlags & PIF_HISTORY) && r->pszHistoryFile;
    const QString text = history ? Q(FileNamePart(r->pszHistoryFile)) : QString::fromUtf8(r->szDisplayName);
    QString file = Res(kIdsNewProjectFile), when = Res(kIdsNotAvailable);
    if (history) {
      struct stat st {};
      if (stat(r->pszHistoryFile, &st) == 0) {
        file = Q(r->pszHistoryFile);
        COleDateTime time = COleDateTime::FromTimeT(st.st_mtime);
        CString formatted;
        when = Q(FormatLocaleDateTime(&time, formatted));
      } else {
        // A file that is gone leaves the History ring and the favourites for good.
        RemoveFromHistory(r->pszHistoryFile);
        RemoveFavorite(r->pszHistoryFile);
        // The row stays in this listing with blank file and date, because its record is already in
        // rows_; skipping it would shift the later rows.
        file.clear();
        when.clear();
      }
    }
    const QIcon icon = TypeIcon(r);
    icons_->addItem(new QListWidgetItem(icon, text));
    auto* item = new QTreeWidgetItem({text, file, when});
    item->setIcon(0, icon);
    details_->addTopLevelItem(item);
  }
  filling_ = false;
  // The old number refers to the previous rows. The first new row is then selected, so OK can be
  // used at once; an empty tab gets -1, which accept refuses.
  selected_ = -1;
  SelectRow(rows_.empty() ? -1 : 0);
  if (rows_.empty()) UpdateButtons();
  // Columns can be fitted only after the rows are in. If another mode is showing, SetViewMode does
  // this when details are chosen.
  if (viewMode_ == kDetails)
    for (int c = 0; c < 3; ++c) details_->resizeColumnToContents(c);
  QApplication::restoreOverrideCursor();
}

// Sets both views with their signals muted, then calls OnRowSelected once itself. It does so even
// if the number equals selected_, which Refresh and OnDelete need because the same number may now
// mean another record.
void CNewProjectDlg::SelectRow(int row) {
  filling_ = true;
  icons_->setCurrentRow(row);
  details_->setCurrentItem(row >= 0 ? details_->topLevelItem(row) : nullptr);
  filling_ = false;
  OnRowSelected(row);
}

// Entry point for the user's own selections. Changes made under filling_ and a row that is already
// selected are ignored, which ends the echo between the two views.
void CNewProjectDlg::FollowRow(int row) {
  if (!filling_ && row != selected_) SelectRow(row);
}

void CNewProjectDlg::SetViewMode(int mode) {
  // A mode outside the enum, such as -1 or 3, becomes large icons.
  viewMode_ = mode < kLargeIcons || mode > kDetails ? kLargeIcons : mode;
  if (viewMode_ == kDetails) {
    views_->setCurrentWidget(details_);
    for (int c = 0; c < 3; ++c) details_->resizeColumnToContents(c);
    return;
  }
  views_->setCurrentWidget(icons_);
  const bool large = viewMode_ == kLargeIcons;
  // Flow, wrapping and grid are set for both modes below, because setViewMode no longer adjusts a
  // property once it has been set explicitly. An empty grid size turns the grid off again for
  // small icons.
  icons_->setViewMode(large ? QListView::IconMode : QListView::ListMode);
  icons_->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
  icons_->setFlow(large ? QListView::LeftToRight : QListView::TopToBottom);
  icons_->setWrapping(large);
  icons_->setGridSize(large ? QSize(110, 72) : QSize());
}

// Brings description, name field and buttons into line with the row. A number outside rows_
// becomes -1, and then only the buttons are updated.
void CNewProjectDlg::OnRowSelected(int row) {
  selected_ = row >= 0 && size_t(row) < rows_.size() ? row : -1;
  UpdateButtons();
  if (selected_ < 0) return;
  ZEB_PLUGINFO* r = rows_[size_t(selected_)];
  description_->setPlainText(Q(RowDescription(r)));
  if ((r->dwFlags & PIF_HISTORY) && r->pszHistoryFile) {
    // A history entry is an existing file, so its name is shown but locked. Storing it as
    // lastProposed_ makes the next project type treat it as a proposal and replace it instead of
    // keeping it as typed text.
    lastProposed_ = FileNamePart(r->pszHistoryFile);
    name_->setText(Q(lastProposed_));
    name_->setEnabled(false);
    return;
  }
  name_->setEnabled(true);
  const CString typed = name_->text().trimmed().toStdString();
  // If "Disc_1" was proposed and the field still says so, the new type's proposal replaces it; if
  // the user typed "Holiday", this returns and leaves it.
  if (!typed.empty() && typed != lastProposed_) return;  // the user's own name stays
  lastProposed_ = (r->dwFlags & PIF_NO_PROJECT_NAME) ? CString() : NextProjectName(ProjectNameKey(r));
  name_->setText(Q(lastProposed_));
}

void CNewProjectDlg::UpdateButtons() {
  const bool favorites = CurrentCategory() == kFavoritesCategory;
  ZEB_PLUGINFO* r = selected_ >= 0 ? rows_[size_t(selected_)] : nullptr;
  if (favorites) {
    addFavorite_->setEnabled(false);
    delete_->setEnabled(r != nullptr);
    return;
  }
  addFavorite_->setEnabled(r && !IsFavorite(RecordKey(r)));
  // Needs the history bit set and the template bit clear: a record with both flags cannot be
  // deleted, nor can one with neither.
  delete_->setEnabled(r && (r->dwFlags & (PIF_HISTORY | PIF_TEMPLATE)) == PIF_HISTORY);
}

// The tab and row are checked again because the slot is public and can be called without the
// button. The rows stay as they are, since favourites show on another tab.
void CNewProjectDlg::OnAddFavorite() {
  if (selected_ < 0 || CurrentCategory() == kFavoritesCategory) return;
  AddFavorite(RecordKey(rows_[size_t(selected_)]));
  addFavorite_->setEnabled(false);
}

// On the favourites tab only the favourite is removed. Elsewhere a history entry leaves the
// history, and its record is marked PCAT_DELETED instead of being freed, because it still belongs
// to the caller's list.
void CNewProjectDlg::OnDelete() {
  if (selected_ < 0) return;
  ZEB_PLUGINFO* r = rows_[size_t(selected_)];
  if (CurrentCategory() == kFavoritesCategory) {
    RemoveFavorite(RecordKey(r));
  } else if ((r->dwFlags & (PIF_HISTORY | PIF_TEMPLATE)) == PIF_HISTORY && r->pszHistoryFile) {
    RemoveFromHistory(r->pszHistoryFile);
    r->wCategory = PCAT_DELETED;
  } else {
    return;
  }
  const int row = selected_;
  rows_.erase(rows_.begin() + row);
  // Taking an item out moves the view's selection; unmuted, that would select rows while the two
  // views have different lengths. The take calls hand over ownership, hence the deletes.
  filling_ = true;
  delete icons_->takeItem(row);
  delete details_->takeTopLevelItem(row);
  filling_ = false;
  // The next row moves up into the gap. Deleting row 2 of three gives min(2, 1) = 1, the new last
  // row; deleting row 0 selects the new row 0.
  SelectRow(rows_.empty() ? -1 : std::min(row, int(rows_.size()) - 1));
}

// Goes round accept, so no selection, name, favourites or view mode is stored.
void CNewProjectDlg::OnOpen() { done(kNewProjectOpen); }

void CNewProjectDlg::accept() {
  if (selected_ < 0) return;
  // Set first, because the renumbering and the name key below work on the chosen record.
  m_pSelected = rows_[size_t(selected_)];
  m_strProjectName = name_->text().toStdString();
  m_bShowAtStartup = startup_->isChecked() ? TRUE : FALSE;
  SaveFavorites();
  // Renumbering comes before WriteMru, so that the order written already takes this choice into
  // account.
  RenumberMru(m_pList, m_pSelected);
  WriteMru(m_pList);
  // An empty name (a type without proposals) is not stored: it would turn the next proposal into "_1".
  if (!m_strProjectName.empty())
    WriteSetting(kProjectNameSection, ProjectNameKey(m_pSelected).c_str(), m_strProjectName.c_str());
  g_lastViewMode = viewMode_;
  done(IDOK);
}
