// The placement view of the file-system editor: priority levels and the entries of one level in data
// order with their first blocks.
#include <QApplication>
#include <QTableView>
#include <QTreeWidget>
#include <QStackedWidget>
#include <unordered_set>

#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "CWndFSysFrame.h"
#include "EditorTextIds.h"
#include "FSysEditing.h"
#include "FSysTextIds.h"
#include "FsEntry.h"
#include "PlacePriorities.h"
#include "ResStrings.h"
#include "ZebPlugin.h"
#include "HostCallbacks.h"

namespace {
// Item data role under which a tree item carries its level's number, so a level can be read back
// from the item instead of from its text.
constexpr int kLevelRole = Qt::UserRole + 1;
}

// Row -1 or a row past the end gives null. The sign is tested before the cast, because a negative
// int would turn into a huge size_t.
CFsEntry* CWndFSysFrame::PlacementEntry(int row) const {
  return row >= 0 && size_t(row) < placementRows_.size() ? placementRows_[size_t(row)] : nullptr;
}

// Lists the levels from the highest value down. Signals stay blocked throughout, so neither the
// clearing nor the new current item reaches slots connected to the tree.
void CWndFSysFrame::FillPriorityTree() {
  const bool blocked = priorityTree_->blockSignals(true);
  priorityTree_->clear();
  std::vector<CPriorityLevel> levels = PriorityLevels();
  std::stable_sort(levels.begin(), levels.end(),
                   [](const CPriorityLevel& a, const CPriorityLevel& b) { return a.value > b.value; });
  QTreeWidgetItem* current = nullptr;
  for (const CPriorityLevel& l : levels) {
    auto* item = new QTreeWidgetItem(priorityTree_, {QString::fromStdString(l.description)});
    item->setIcon(0, QIcon::fromTheme("view-sort-descending"));
    item->setData(0, kLevelRole, int(l.value));
    if (l.value == currentPriority_) current = item;
  }
  // The remembered level is no longer listed: fall back to the top item and store its level, so
  // that currentPriority_ matches the highlighted item.
  if (!current && priorityTree_->topLevelItemCount()) {
    current = priorityTree_->topLevelItem(0);
    currentPriority_ = current->data(0, kLevelRole).toInt();
  }
  if (current) priorityTree_->setCurrentItem(current);
  priorityTree_->blockSignals(blocked);
}

// The flag placement_ picks the direction. When leaving, the list and placementRows_ are emptied
// together, since a list row is used as an index into the vector.
void CWndFSysFrame::TogglePlacementMode() {
  if (placement_) {
    placement_ = false;
    priorityTree_->clear();
    placementList_->clear();
    placementRows_.clear();
    SetInfo(LoadResString(joliet_ ? IDS_ED_VIEW_JOLIET : IDS_ED_VIEW_ISO));
    left_->setCurrentWidget(folderTree_);
    right_->setCurrentWidget(fileList_);
    folderTree_->setFocus();
    UpdateToolbar();
    return;
  }
  placement_ = true;
  SetInfo(LoadResString(IDS_ED_VIEW_PLACEMENT));
  left_->setCurrentWidget(priorityTree_);
  right_->setCurrentWidget(placementList_);
  // Must run before FillPlacementList, because it may replace currentPriority_ with a level that
  // is listed.
  FillPriorityTree();
  placementList_->setFocus();
  FillPlacementList(currentPriority_);
  UpdateToolbar();
}

// Computes the layout again, then rebuilds placementRows_ and the visible rows in the same order.
// If the layout fails, the rows still appear, but with an empty block column, and the violation
// message stays in the status line. Level -1 leaves the list empty.
void CWndFSysFrame::FillPlacementList(int level) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  VOLREC* v = GetFSysVolume();
  // The check level is zero only while the layout is computed; afterwards it is set again from the
  // application setting, not from a saved copy.
  if (v) v->checkLevel = 0;
  job_.m_bLayoutValid = TRUE;
  SetStatus(LoadResString(IDS_FS_FORMATTING));
  const bool laidOut = job_.ComputeLayout() == 0;
  if (!laidOut) {
    SetStatus(LoadResString(IDS_ED_PLACEMENT_VIOLATIONS));
    job_.m_bLayoutValid = FALSE;
  }
  if (v) v->checkLevel = BYTE(GetAppSettings().m_checkLevels ? 1 : 0);
  if (laidOut) SetStatus(LoadResString(IDS_ED_BUILDING_LIST));
  placementList_->clear();
  placementRows_.clear();
  if (level != -1) {
    placementRows_ = PlacementEntries(level);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(placementRows_.size()));
    for (CFsEntry* e : placementRows_) {
      CString path;
      if (CFsDirEntry* parent = e->GetParent()) {
        if (joliet_) parent->GetJolietPath(path);
        else parent->GetIsoPath(path);
        // For example, "\\DOCS" becomes "\DOCS".
        if (path.rfind("\\\\", 0) == 0) path.erase(0, 1);  // the root's own name is the separator
      }
      auto* item = new QTreeWidgetItem({QString::fromStdString(joliet_ ? e->GetJolietName() : e->GetIsoName()),
                                        laidOut ? QString::number(e->GetIsoLocation()) : QString(),
                                        QString::fromStdString(path)});
      item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
      items.push_back(item);
    }
    placementList_->addTopLevelItems(items);
  }
  if (laidOut) SetStatus(CString());
  QApplication::restoreOverrideCursor();
}

// Row -1 does nothing, -2 stands for the end of the list, and any other number names the reference
// row. The entries are collected as pointers before the refill, since row numbers no longer fit
// afterwards.
void CWndFSysFrame::MovePlacementSelection(int targetRow) {
  if (targetRow == -1 || placementRows_.empty()) return;
  bool after = false;
  if (targetRow == -2) {
    targetRow = int(placementRows_.size()) - 1;
    after = true;
  }
  CFsEntry* reference = PlacementEntry(targetRow);
  std::vector<CFsEntry*> moving;
  for (int i = 0; i < placementList_->topLevelItemCount(); ++i)
    if (placementList_->topLevelItem(i)->isSelected()) moving.push_back(placementRows_[size_t(i)]);
  if (!reference || moving.empty()) return;
  MovePlacementEntries(job_, moving, reference, after);
  job_.Changed();
  FillPlacementList(currentPriority_);
  // The refill made new, unselected items, so the moved entries are looked up by pointer, selected
  // again, and the first one scrolled into view.
  const std::unordered_set<const CFsEntry*> moved(moving.begin(), moving.end());
  bool first = true;
  for (size_t i = 0; i < placementRows_.size(); ++i) {
    if (!moved.count(placementRows_[i])) continue;
    QTreeWidgetItem* item = placementList_->topLevelItem(int(i));
    item->setSelected(true);
    if (first) placementList_->scrollToItem(item);
    first = false;
  }
}

// Only the sign of delta counts. The target is the row the selection goes in front of: with row 3
// of 10 selected, up gives 2 and down gives 5, which is the row after the neighbour being passed.
void CWndFSysFrame::MoveUpDown(int delta) {
  int first = -1, last = -1;
  for (int i = 0; i < placementList_->topLevelItemCount(); ++i) {
    if (!placementList_->topLevelItem(i)->isSelected()) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return;
  if (delta < 0) {
    MovePlacementSelection(std::max(0, first - 1));
  } else {
    int target = last + 2;
    // No row lies beyond that neighbour, so the end marker is used: with 5 rows and row 3
    // selected, 5 becomes -2.
    if (target >= placementList_->topLevelItemCount()) target = -2;
    MovePlacementSelection(target);
  }
}

// All selected entries get their new level first; then the job's placement indexes and order are
// renewed, and the list is filled from that order. Without a selection the job is left untouched.
void CWndFSysFrame::SetSelectionPriority(int level) {
  bool any = false;
  for (int i = 0; i < placementList_->topLevelItemCount(); ++i) {
    if (!placementList_->topLevelItem(i)->isSelected()) continue;
    placementRows_[size_t(i)]->SetPriority(level);
    any = true;
  }
  if (!any) return;
  job_.m_bPlacementChanged = TRUE;
  job_.StorePlacementIndexes();
  job_.RestorePlacementOrder();
  FillPlacementList(currentPriority_);
  job_.Changed();
}
