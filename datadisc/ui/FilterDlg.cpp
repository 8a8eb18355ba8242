/*
 * Edits a folder's filter rules on private copies. The constructor turns the folder's linked list
 * into rows, OnAdd builds a rule from the input fields, and OnRowActivated takes a row back into
 * those fields. The vector rules_ and the list widget run in parallel, so every insertion and
 * removal must touch both at the same position. Nothing reaches the folder until accept links the
 * copies into a new list and hands it over; cancelling frees them with the dialog.
 */
#include "FilterDlg.h"
#include "QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "DatadiscTextIds.h"
#include "FsEntry.h"
#include "HtmlHelp.h"
#include "ResStrings.h"

namespace {


CString RuleText(const CFilterRule& rule) {
  CString text;
  rule.GetText(text, FALSE);
  return text;
}

}  // namespace

FilterDlg::FilterDlg(CFsDirEntry* folder, QWidget* parent) : QDialog(parent), folder_(folder) {
  setProperty(kHelpPageProperty, guide::kDataDisc);
  setObjectName("FilterDlg");
  setWindowTitle(Res(kIdsFilterCaption));

  take_ = new QComboBox(this);
  take_->setObjectName("take");
  take_->addItem(Res(kIdsFilterTakeNone));  // 0: EXCLUDE
  take_->addItem(Res(kIdsFilterTakeAll));   // 1: INCLUDE
  kind_ = new QComboBox(this);
  kind_->setObjectName("kind");
  // The position in this box is used directly as the rule's kind, so the texts must stand in the
  // order of the FILTER_ values.
  for (UINT i = 0; i < 4; ++i) kind_->addItem(Res(kIdsFilterKinds + i));
  operator_ = new QComboBox(this);
  operator_->setObjectName("operator");
  value_ = new QLineEdit(this);
  value_->setObjectName("value");
  subfolders_ = new QCheckBox(Res(kIdsFilterSubfolders), this);
  subfolders_->setObjectName("subfolders");

  auto* add = new QPushButton(Res(kIdsFilterAdd), this);
  add->setObjectName("add");
  list_ = new QListWidget(this);
  list_->setObjectName("rules");
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* del = new QPushButton(Res(kIdsFilterDelete), this);
  del->setObjectName("delete");
  auto* delAll = new QPushButton(Res(kIdsFilterDeleteAll), this);
  delAll->setObjectName("deleteAll");
  auto* ok = new QPushButton(Res(kIdsFilterOk), this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Res(kIdsFilterCancel), this);
  cancel->setObjectName("cancel");

  auto* fields = new QVBoxLayout;
  fields->addWidget(take_);
  fields->addWidget(kind_);
  fields->addWidget(operator_);
  fields->addWidget(value_);
  fields->addWidget(subfolders_);
  fields->addStretch(1);
  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(add);
  middle->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(del);
  buttons->addWidget(delAll);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* right = new QVBoxLayout;
  right->addWidget(list_, 1);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(middle);
  layout->addLayout(right, 1);

  connect(kind_, qOverload<int>(&QComboBox::currentIndexChanged), this, &FilterDlg::OnKindChanged);
  connect(add, &QPushButton::clicked, this, &FilterDlg::OnAdd);
  connect(del, &QPushButton::clicked, this, &FilterDlg::OnDelete);
  connect(delAll, &QPushButton::clicked, this, &FilterDlg::OnDeleteAll);
  connect(ok, &QPushButton::clicked, this, &FilterDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &FilterDlg::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &FilterDlg::OnRowActivated);

  // One row per rule of the folder, each holding a copy.
  if (folder_)
    for (const CFilterRule* r = folder_->GetFilterRules(); r; r = r->m_next)
      AppendRow(std::make_unique<CFilterRule>(*r));
  take_->setCurrentIndex(0);
  kind_->setCurrentIndex(0);
  // Index 0 is already current once the box has items, so setting it raises no signal. The
  // operators must therefore be filled by hand.
  FillOperators(0);
}

FilterDlg::~FilterDlg() = default;

// The position in the operator box is stored as the rule's m_operator, so the order of these texts
// matters. For attribute rules the box lists the attributes themselves, which is why they need no
// value field.
void FilterDlg::FillOperators(int kind) {
  operator_->clear();
  switch (kind) {
    case FILTER_NAME:
      for (UINT i = 0; i < 4; ++i) operator_->addItem(Res(kIdsFilterNameOps + i));
      break;
    case FILTER_ATTRIBUTE:
      for (UINT i = 0; i < 6; ++i) operator_->addItem(Res(kIdsAttributeBase + i));
      break;
    case FILTER_DATE:
      for (UINT i = 0; i < 3; ++i) operator_->addItem(Res(kIdsFilterDateOpTexts + i));
      break;
    default:
      for (UINT i = 0; i < 3; ++i) operator_->addItem(Res(kIdsFilterSizeOpTexts + i));
      break;
  }
  operator_->setCurrentIndex(0);
}

// Discards the typed value, since a text for one kind makes no sense for another. Attribute rules
// hide the field, and date rules start with today's date in the filter's own format.
void FilterDlg::OnKindChanged(int kind) {
  value_->clear();
  FillOperators(kind);
  value_->setVisible(kind != FILTER_ATTRIBUTE);
  if (kind == FILTER_DATE) value_->setText(QString::fromStdString(FormatFilterDate(LocalToday())));
}

// The item adds itself to the list through its parent argument, and the rule goes to the end of
// the vector, so both have the same index. The text is made before the rule is moved away.
void FilterDlg::AppendRow(std::unique_ptr<CFilterRule> rule) {
  auto* item = new QListWidgetItem(QString::fromStdString(RuleText(*rule)), list_);
  (void)item;
  rules_.push_back(std::move(rule));
}

// Turns the fields into a rule and appends it as the last row. A date that cannot be parsed, or a
// size that is empty, negative or without digits, ends the call with nothing added and the fields
// unchanged.
void FilterDlg::OnAdd() {
  const int kind = kind_->currentIndex();
  const BOOL local = !subfolders_->isChecked();
  const BOOL include = take_->currentIndex() == 1;
  // An operator box without a selection reports -1, which is taken as the first operator.
  const int op = operator_->currentIndex() < 0 ? 0 : operator_->currentIndex();
  const CString text = value_->text().toStdString();
  std::unique_ptr<CFilterRule> rule;
  switch (kind) {
    case FILTER_NAME:
      rule = std::make_unique<CFilterRule>(kind, local, include, op, text.c_str());
      break;
    case FILTER_ATTRIBUTE:
      // The chosen attribute is carried by op, so the value is just a zero.
      rule = std::make_unique<CFilterRule>(kind, local, include, op, ULONGLONG(0));
      break;
    case FILTER_DATE: {
      FsDateTime day;
      if (!ParseFilterDate(text, day)) return;
      rule = std::make_unique<CFilterRule>(kind, local, include, op, day);
      break;
    }
    default: {
      if (text.empty()) return;
      char* end = nullptr;
      const long long size = std::strtoll(text.c_str(), &end, 10);
      // If end has not moved, no digits were read: "abc" is refused here, as is "-5" by the sign
      // test, while "100" gives 100.
      if (end == text.c_str() || size < 0) return;
      rule = std::make_unique<CFilterRule>(kind, local, include, op, ULONGLONG(size));
      break;
    }
  }
  AppendRow(std::move(rule));
}

// Moves the rule out of the list and into the fields for editing. It is no longer part of the
// rules until OnAdd puts it back, then as the last row.
void FilterDlg::OnRowActivated(QListWidgetItem* item) {
  const int row = list_->row(item);
  if (row < 0 || size_t(row) >= rules_.size()) return;
  // Taken out of the vector before the erase, so the rule outlives its slot and can still fill the
  // fields below.
  std::unique_ptr<CFilterRule> rule = std::move(rules_[size_t(row)]);
  rules_.erase(rules_.begin() + row);
  // takeItem hands the item to the caller, who must delete it; the item argument is dangling from
  // here on.
  delete list_->takeItem(row);
  take_->setCurrentIndex(rule->m_include ? 1 : 0);
  kind_->setCurrentIndex(rule->m_kind);
  // The box signals only when its index changes, so a rule of the kind already shown needs this
  // direct call. It clears the value and resets the operator, so both are filled in afterwards.
  OnKindChanged(rule->m_kind);
  switch (rule->m_kind) {
    case FILTER_NAME: value_->setText(QString::fromStdString(rule->m_pattern)); break;
    case FILTER_DATE: value_->setText(QString::fromStdString(FormatFilterDate(rule->m_date))); break;
    case FILTER_SIZE: value_->setText(QString::number(rule->m_size)); break;
    default: break;
  }
  operator_->setCurrentIndex(rule->m_operator);
  subfolders_->setChecked(!rule->m_local);
}

// Without a current row the index is -1 and nothing happens.
void FilterDlg::OnDelete() {
  const int row = list_->currentRow();
  if (row < 0 || size_t(row) >= rules_.size()) return;
  rules_.erase(rules_.begin() + row);
  delete list_->takeItem(row);
}

void FilterDlg::OnDeleteAll() {
  rules_.clear();
  list_->clear();
}

void FilterDlg::accept() {
  if (folder_) {
    // Each row's rule goes to the head: the folder's list ends up in reverse row order.
    CFilterRule* head = nullptr;
    // Ownership passes from the dialog to the folder here. Rows A, B, C are linked as C, B, A, and
    // each m_next is overwritten so that no link from the old list remains. With no rows, head
    // stays null and the folder receives an empty list.
    for (auto& rule : rules_) {
      CFilterRule* r = rule.release();
      r->m_next = head;
      head = r;
    }
    // Drops the pointers emptied by release, so the dialog no longer holds any rule.
    rules_.clear();
    folder_->SetFilterRules(head);
  }
  done(IDOK);
}
