/*
 * Shows one conflicting name and lets the user change, discard, ignore or abort. The constructor
 * fills the widgets from the caller's ConflictDlgData, which the dialog holds by reference, so
 * that data must outlive it. The four buttons, and reject() for Escape or closing, all end in
 * OnEnd, which writes the answers back into the same data before done() ends the modal loop with
 * the code that RunConflictDialog returns.
 */
#include "ConflictDlg.h"
#include "QtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CFilterEdit.h"
#include "EntryNameField.h"
#include "FsTreeTextIds.h"
#include "HtmlHelp.h"
#include "NameRules.h"
#include "ResStrings.h"

namespace {
}  // namespace

CConflictDlg::CConflictDlg(ConflictDlgData& data, QWidget* parent) : QDialog(parent), data_(data) {
  setProperty(kHelpPageProperty, guide::kDataDisc);
  setWindowTitle(Res(kIdsConflictCaption));
  auto* top = new QVBoxLayout(this);
  group_ = new QGroupBox(Res(data.joliet ? kIdsConflictJolietGroup : kIdsConflictIsoGroup), this);
  auto* grid = new QGridLayout(group_);
  message_ = new QLabel(QString::fromStdString(data.message), group_);
  message_->setWordWrap(true);
  grid->addWidget(message_, 0, 0, 1, 2);
  grid->addWidget(new QLabel(Res(kIdsConflictOldName), group_), 1, 0);
  oldName_ = new QLineEdit(QString::fromStdString(data.oldName), group_);
  oldName_->setReadOnly(true);
  grid->addWidget(oldName_, 1, 1);
  newNameLabel_ = new QLabel(Res(kIdsConflictChangeTo), group_);
  newName_ = new CFilterEdit(group_);
  newNameLabel_->setBuddy(newName_);
  grid->addWidget(newNameLabel_, 2, 0);
  grid->addWidget(newName_, 2, 1);
  top->addWidget(group_);
  applyAll_ = new QCheckBox(Res(kIdsConflictApplyAll), this);
  applyAll_->setChecked(data.applyAll);
  top->addWidget(applyAll_);
  auto* row = new QHBoxLayout;
  change_ = new QPushButton(Res(kIdsConflictChange), this);
  discard_ = new QPushButton(Res(kIdsConflictDiscard), this);
  ignore_ = new QPushButton(Res(kIdsConflictIgnore), this);
  abort_ = new QPushButton(Res(kIdsConflictAbort), this);
  for (QPushButton* b : {change_, discard_, ignore_, abort_}) {
    // Push buttons in a QDialog are auto-default, so a focused one would take Return; with that
    // off, Return goes to the default button.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  change_->setDefault(true);
  top->addLayout(row);
  connect(change_, &QPushButton::clicked, this, [this] { OnEnd(CONFLICT_CHANGE); });
  connect(discard_, &QPushButton::clicked, this, [this] { OnEnd(CONFLICT_DISCARD); });
  connect(ignore_, &QPushButton::clicked, this, [this] { OnEnd(CONFLICT_IGNORE); });
  connect(abort_, &QPushButton::clicked, this, [this] { OnEnd(CONFLICT_ABORT); });

  SetUpNameField();
  // A hidden box keeps the state loaded above, so OnEnd writes the same value back.
  applyAll_->setHidden(data.hideApplyAll);
  ignore_->setEnabled(!data.ignoreDisabled);
  if (data.nesting) {
    newName_->setEnabled(false);
    newNameLabel_->setEnabled(false);
    change_->setEnabled(false);
    // Return takes a button that works: Ignore keeps the folder, Discard where Ignore is off.
    (ignore_->isEnabled() ? ignore_ : discard_)->setDefault(true);
  }
}

// The field is set up first because the result decides whether the proposal is shown in upper
// case. Only the shown text is raised; data_.newName stays as it came until Change overwrites it.
void CConflictDlg::SetUpNameField() {
  raise_ = SetUpEntryNameField(newName_, data_.joliet, data_.isFolder);
  newName_->setText(QString::fromStdString(raise_ ? UpperAnsi(data_.newName) : data_.newName));
  newName_->ApplyFilter();
}

void CConflictDlg::OnEnd(int code) {
  data_.applyAll = applyAll_->isChecked();
  // Discard, Ignore and Abort drop whatever was typed and leave the proposed name in the data.
  if (code == CONFLICT_CHANGE) data_.newName = newName_->text().toStdString();
  done(code);
}

int RunConflictDialog(ConflictDlgData& data) {
  CConflictDlg dlg(data);
  return dlg.DoModal();
}
