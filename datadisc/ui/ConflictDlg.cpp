#include "ConflictDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include "CFilterEdit.h"
#include "FsTreeTextIds.h"
#include "NameRules.h"
#include "ResStrings.h"

namespace {
QString Res(UINT id) { return QString::fromStdString(LoadResString(id)); }

// Raises letters as they are typed, before the field's character filter sees them.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = QString::fromStdString(UpperAnsi(input.toStdString()));
    return Acceptable;
  }
};

// The characters (UTF-8) a level's table allows, from the printable code page 850 bytes.
CString AllowedSet(int level, BOOL isFolder) {
  const BYTE* table = AllowedTableOf(level, isFolder);
  CString set;
  for (int b = 0x20; b < 0x100; ++b)
    if (table[b]) AppendUtf8(set, OemToUnicode(BYTE(b)));
  return set;
}
}  // namespace

CConflictDlg::CConflictDlg(ConflictDlgData& data, QWidget* parent) : QDialog(parent), data_(data) {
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
  applyAll_->setHidden(data.hideApplyAll);
  ignore_->setEnabled(!data.ignoreDisabled);
  if (data.nesting) {
    newName_->setEnabled(false);
    newNameLabel_->setEnabled(false);
    change_->setEnabled(false);
  }
}

void CConflictDlg::SetUpNameField() {
  if (data_.joliet) {
    newName_->setMaxLength(kMaxJolietName);
    newName_->m_forbidden = CString(":\\?*/;<>|\"");
  } else {
    newName_->setMaxLength(GetMaxNameLength(data_.isFolder));
    raise_ = !KeepsCase();
    switch (GetNameLevel()) {
      case NAMES_ISOL1:
        newName_->m_allowed = CString(data_.isFolder ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"
                                                     : "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.");
        break;
      case NAMES_MSDOS:
      case NAMES_WINNT:
        newName_->m_allowed = AllowedSet(GetNameLevel(), data_.isFolder);
        break;
      case NAMES_MACISO:
        newName_->m_forbidden = CString(":\\?*/;");
        break;
      default:
        break;
    }
  }
  if (raise_) newName_->setValidator(new UpperCaseValidator(newName_));
  newName_->setText(QString::fromStdString(raise_ ? UpperAnsi(data_.newName) : data_.newName));
  newName_->ApplyFilter();
}

void CConflictDlg::OnEnd(int code) {
  data_.applyAll = applyAll_->isChecked();
  if (code == CONFLICT_CHANGE) data_.newName = newName_->text().toStdString();
  done(code);
}

int RunConflictDialog(ConflictDlgData& data) {
  CConflictDlg dlg(data);
  return dlg.DoModal();
}
