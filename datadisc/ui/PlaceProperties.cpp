/*
 * Lets the user give one placement priority to a set of entries. FillAndSelect loads the shared
 * priority levels into the combo and selects the priority the entries have in common; OnOK writes
 * the chosen one back and restores the placement order if anything changed. An empty selection
 * means "leave the entries alone".
 */
#include "PlaceProperties.h"
#include "QtText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <cstdio>

#include "FsEntry.h"
#include "FsTreeTextIds.h"
#include "PlacePriorities.h"
#include "PriorityLevelsDlg.h"
#include "ResStrings.h"

namespace {
}  // namespace

PlaceProperties::PlaceProperties(std::vector<CFsEntry*> entries, QWidget* parent)
    : CPropertyPage(LoadResString(kIdsPlacementCaption), parent), entries_(std::move(entries)) {
  auto* grid = new QGridLayout(this);
  auto* label = new QLabel(Res(kIdsPlacementLevel), this);
  combo_ = new QComboBox(this);
  label->setBuddy(combo_);
  manage_ = new QPushButton(Res(kIdsPlacementManage), this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(combo_, 0, 1);
  grid->addWidget(manage_, 1, 1, Qt::AlignLeft);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  connect(manage_, &QPushButton::clicked, this, &PlaceProperties::OnManage);
  // The activated signal comes from the user's choice only, so filling the combo in code does not
  // mark the page modified.
  connect(combo_, &QComboBox::activated, this, [this] { SetModified(TRUE); });
  SetHasHelp(FALSE);
  FillAndSelect();
}

void PlaceProperties::FillAndSelect() {
  FillPriorityCombo(combo_);
  combo_->setCurrentIndex(-1);
  if (entries_.empty()) return;
  const int priority = entries_.front()->GetPriority();
  // Entries with differing priorities leave the combo without a selection, and OnOK then changes
  // none of them.
  for (const CFsEntry* e : entries_)
    if (e->GetPriority() != priority) return;
  const int index = combo_->findData(qlonglong(priority));
  if (index >= 0) {
    combo_->setCurrentIndex(index);
    return;
  }
  if (filling_) return;  // the level just added is not there: give up rather than loop
  filling_ = true;
  char name[64];
  std::snprintf(name, sizeof name, LoadResString(kIdsPriorityLevelN).c_str(), priority);
  // With a common priority of 300 and no such level, "Level 300" is added to the shared list, and
  // the second pass finds and selects it.
  PriorityLevels().insert(PriorityLevels().begin(), CPriorityLevel{LONG(priority), name});
  SortPriorityLevels();
  FillAndSelect();
  filling_ = false;
}

void PlaceProperties::OnManage() {
  CPriorityLevelsDlg dlg(this);
  dlg.DoModal();
  // Runs after Cancel as well. The selection is taken from the entries again, and a level they
  // still use comes back if it was deleted in the dialog.
  FillAndSelect();
}

void PlaceProperties::OnOK() {
  if (combo_->currentIndex() < 0) return;
  const int priority = int(combo_->currentData().toLongLong());
  bool changed = false;
  for (CFsEntry* e : entries_) {
    // Entries without data to write keep their priority, and equal ones are skipped so that the
    // order is restored only after a real change.
    if (!e->HasDataToWrite() || e->GetPriority() == priority) continue;
    e->SetPriority(priority);
    changed = true;
  }
  if (changed) RestorePlacementOrder();
}
