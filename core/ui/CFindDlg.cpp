#include "CFindDlg.h"
#include "QtText.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogTextIds.h"
#include "ResStrings.h"

namespace {
}  // namespace

CFindDlg::CFindDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CFindDlg");
  setWindowTitle(Res(kIdsFindCaption));
  auto* label = new QLabel(Res(kIdsFindLabel), this);
  label->setObjectName("label");
  field_ = new QLineEdit(this);
  field_->setObjectName("text");
  label->setBuddy(field_);
  auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
  findNext_ = buttons->addButton(Res(kIdsFindNext), QDialogButtonBox::AcceptRole);
  findNext_->setObjectName("findNext");
  findNext_->setDefault(true);
  buttons->addButton(Res(kIdsButtonCancel), QDialogButtonBox::RejectRole)->setObjectName("cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &CFindDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CFindDlg::reject);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(label);
  fieldRow->addWidget(field_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fieldRow, 1);
  layout->addWidget(buttons, 0, Qt::AlignTop);
}

int CFindDlg::DoModal() {
  field_->setText(QString::fromStdString(m_strFind));
  findNext_->setEnabled(true);  // the rule below only runs on a change of the field
  auto connection = connect(field_, &QLineEdit::textChanged, this,
                            [this](const QString& text) { findNext_->setEnabled(!text.isEmpty()); });
  const int result = exec();
  disconnect(connection);
  return result;
}

void CFindDlg::accept() {
  if (!findNext_->isEnabled()) return;
  m_strFind = field_->text().toStdString();
  QDialog::accept();
}
