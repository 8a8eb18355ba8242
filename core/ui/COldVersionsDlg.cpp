/*
 * Asks for one of four choices and a "don't ask" check. The constructor builds the fixed parts,
 * and DoModal loads the file name and the preset values on each call, so one object can be shown
 * repeatedly. Only accept writes the members back; after Abort they keep what the caller set.
 */
#include "COldVersionsDlg.h"
#include "QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "DialogTextIds.h"
#include "HtmlHelp.h"
#include "ResStrings.h"

namespace {
}  // namespace

COldVersionsDlg::COldVersionsDlg(QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kAppending);
  setObjectName("COldVersionsDlg");
  setWindowTitle(Res(kIdsOldVersionsCaption));
  text_ = new QLabel(this);
  text_->setObjectName("text");
  text_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  group_ = new QButtonGroup(this);
  // The loop index becomes the button's group id and so the Choice value. The four texts need
  // consecutive ids, in the order of that enum.
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(Res(kIdsOldVersionsChoice0 + UINT(i)), this);
    radio->setObjectName(QString("choice%1").arg(i));
    group_->addButton(radio, i);
    layout->addWidget(radio);
  }
  dontAsk_ = new QCheckBox(Res(kIdsOldVersionsDontAsk), this);
  dontAsk_->setObjectName("dontAsk");
  layout->addWidget(dontAsk_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Res(kIdsButtonOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  buttons->addButton(Res(kIdsOldVersionsAbort), QDialogButtonBox::RejectRole)->setObjectName("abort");
  connect(buttons, &QDialogButtonBox::accepted, this, &COldVersionsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COldVersionsDlg::reject);
  layout->addWidget(buttons);
}

int COldVersionsDlg::DoModal() {
  text_->setText(QString::fromStdString(FormatMessageText(LoadResString(kIdsOldVersionsText), {m_strFile})));
  group_->setExclusive(false);  // so that "none checked" can be shown
  // With m_nChoice at -1 no id matches and all four are cleared, which an exclusive group would
  // not allow.
  for (QAbstractButton* b : group_->buttons()) b->setChecked(group_->id(b) == m_nChoice);
  group_->setExclusive(true);
  dontAsk_->setChecked(m_bDontAsk);
  return exec();
}

void COldVersionsDlg::accept() {
  // checkedId gives -1 when no button is checked, so OK without a choice returns -1 to the caller.
  m_nChoice = group_->checkedId();
  m_bDontAsk = dontAsk_->isChecked();
  QDialog::accept();
}
