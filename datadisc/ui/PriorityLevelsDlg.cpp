/*
 * Edits the shared list of named priority levels through a working copy held in the rows of a tree
 * widget. The constructor fills the rows from PriorityLevels(), OnAdd and OnDelete change only the
 * rows, and accept builds the shared list anew from them, so Cancel needs no undo. The two fill
 * functions also serve other users of the levels, such as the combo of the placement page.
 */
#include "PriorityLevelsDlg.h"
#include "QtText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "BuddySpin.h"
#include "FsTreeTextIds.h"
#include "HtmlHelp.h"
#include "MessageService.h"
#include "PlacePriorities.h"
#include "ResStrings.h"

namespace {

constexpr int kMaxLevelValue = 2147483647;

// The value is stored twice: as text for display, and as a number in the user data of column 0,
// which is what sorting and accept read.
void AddRow(QTreeWidget* list, const QString& description, LONG value) {
  auto* item = new QTreeWidgetItem(list, {description, QString::number(value)});
  item->setData(0, Qt::UserRole, qlonglong(value));
}

LONG RowValue(const QTreeWidgetItem* item) { return LONG(item->data(0, Qt::UserRole).toLongLong()); }

}  // namespace

void FillPriorityList(QTreeWidget* list) {
  list->clear();
  // Sorts a copy, so showing the list does not disturb the order of the shared one. Levels of
  // equal value keep their relative order.
  std::vector<CPriorityLevel> levels = PriorityLevels();
  std::stable_sort(levels.begin(), levels.end(),
                   [](const CPriorityLevel& a, const CPriorityLevel& b) { return a.value > b.value; });
  for (const CPriorityLevel& l : levels) AddRow(list, QString::fromStdString(l.description), l.value);
}

// The value travels as qlonglong item data; PlaceProperties searches for it with findData and
// converts it back to int on OK.
void FillPriorityCombo(QComboBox* combo) {
  combo->clear();
  for (const CPriorityLevel& l : PriorityLevels())
    combo->addItem(QString::fromStdString(l.description), qlonglong(l.value));
}

CPriorityLevelsDlg::CPriorityLevelsDlg(QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kDataDisc);
  setWindowTitle(Res(kIdsPriorityLevelsCaption));
  auto* top = new QHBoxLayout(this);
  auto* left = new QGridLayout;
  auto* descriptionLabel = new QLabel(Res(kIdsPriorityDescriptionLabel), this);
  description_ = new QLineEdit(this);
  descriptionLabel->setBuddy(description_);
  auto* valueLabel = new QLabel(Res(kIdsPriorityLevelValue), this);
  // The spin buttons step from 0 to 32767; typed values go up to 2147483647 (checked on Add).
  value_ = new QLineEdit(QStringLiteral("0"), this);
  spin_ = new BuddySpin(value_, this);
  spin_->setRange(0, 32767);
  spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  spin_->setFixedWidth(spin_->sizeHint().width());
  valueLabel->setBuddy(value_);
  auto* valueRow = new QHBoxLayout;
  valueRow->addWidget(value_);
  valueRow->addWidget(spin_);
  auto* add = new QPushButton(Res(kIdsPriorityAdd), this);
  left->addWidget(descriptionLabel, 0, 0);
  left->addWidget(description_, 1, 0);
  left->addWidget(valueLabel, 2, 0);
  left->addLayout(valueRow, 3, 0);
  left->addWidget(add, 4, 0);
  left->setRowStretch(5, 1);
  top->addLayout(left);

  auto* right = new QVBoxLayout;
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  // Several rows can be selected together, and OnDelete removes them in one go.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({Res(kIdsPriorityDescription), Res(kIdsPriorityValue)});
  list_->setMinimumWidth(300);
  // The description column gets two thirds of the minimum width, 300 * 2 / 3 = 200 pixels.
  list_->header()->resizeSection(0, list_->minimumWidth() * 2 / 3);
  right->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  auto* del = new QPushButton(Res(kIdsPriorityDelete), this);
  auto* ok = new QPushButton(Res(kIdsPriorityOk), this);
  auto* cancel = new QPushButton(Res(kIdsPriorityCancel), this);
  buttons->addWidget(del);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  right->addLayout(buttons);
  top->addLayout(right, 1);
  ok->setDefault(true);

  connect(add, &QPushButton::clicked, this, &CPriorityLevelsDlg::OnAdd);
  connect(del, &QPushButton::clicked, this, &CPriorityLevelsDlg::OnDelete);
  connect(ok, &QPushButton::clicked, this, &CPriorityLevelsDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CPriorityLevelsDlg::reject);
  FillPriorityList(list_);
}

// Takes the rows out, sorts the pointers by stored value and puts the same items back.
// takeTopLevelItem hands over ownership without deleting, so every item taken has to be added
// again or it would leak.
void CPriorityLevelsDlg::SortRows() {
  std::vector<QTreeWidgetItem*> rows;
  while (list_->topLevelItemCount()) rows.push_back(list_->takeTopLevelItem(0));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return RowValue(a) > RowValue(b); });
  for (QTreeWidgetItem* r : rows) list_->addTopLevelItem(r);
}

void CPriorityLevelsDlg::OnAdd() {
  // The typed text is checked against the range as a whole (a spin box alone would clamp or drop it).
  bool ok = false;
  const qlonglong value = value_->text().trimmed().toLongLong(&ok);
  // Parsing in 64 bits lets a number that is too large be seen as such: 2147483647 is accepted,
  // while 2147483648, -1 and an empty field bring up the range message and leave the rows
  // unchanged.
  if (!ok || value < 0 || value > kMaxLevelValue) {
    MessageRequest request;
    char text[256];
    std::snprintf(text, sizeof text, LoadResString(kIdsPriorityRange).c_str(), 0, kMaxLevelValue);
    request.text = text;
    request.type = MB_OK | MB_ICONEXCLAMATION;
    GetMessageService().Show(request);
    value_->setFocus();
    return;
  }
  const QString description = description_->text();
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list_->topLevelItem(i);
    // Descriptions are compared exactly, with case and spaces, so "High" and "high" may stand side
    // by side.
    if (row->text(0) != description) continue;
    MessageRequest request;
    request.text = LoadResString(kIdsPriorityReplace);
    request.type = MB_YESNO | MB_ICONQUESTION;
    // Anything but Yes leaves before the old row is deleted or a new one added.
    if (GetMessageService().Show(request) != IDYES) return;
    // Deleting an item also takes it out of the tree and shifts the rows after it, so the loop
    // stops here; only the first match is replaced.
    delete row;
    break;
  }
  // The new row goes in at the end, and SortRows moves it to its place: 50 added to rows 100 and
  // 10 ends up between them.
  AddRow(list_, description, LONG(value));
  SortRows();
}

// selectedItems returns a list of its own, so it stays intact while the items, on deletion, remove
// themselves from the tree. The shared levels are untouched until accept.
void CPriorityLevelsDlg::OnDelete() { qDeleteAll(list_->selectedItems()); }

void CPriorityLevelsDlg::accept() {
  std::vector<CPriorityLevel> levels;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list_->topLevelItem(i);
    levels.push_back({RowValue(row), row->text(0).toStdString()});
  }
  // Replaces the whole shared list, so levels whose rows were deleted disappear here. The rows
  // stand highest first, so SortPriorityLevels has to put the new list into its own order
  // afterwards.
  PriorityLevels() = std::move(levels);
  SortPriorityLevels();
  done(IDOK);
}
