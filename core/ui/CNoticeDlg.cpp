#include "CNoticeDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "DialogTextIds.h"
#include "ResStrings.h"
#include "RtfText.h"

namespace {
QString Q(const CString& s) { return QString::fromStdString(s); }
}  // namespace

CNoticeDlg::CNoticeDlg(QWidget* parent) : QDialog(parent) { setObjectName("NoticeDialog"); }

int CNoticeDlg::DoModal() {
  setWindowTitle(Q(m_caption.empty() ? GetAppName() : m_caption));
  auto* layout = new QVBoxLayout(this);
  auto* body = new QTextBrowser(this);
  body->setObjectName("NoticeText");
  body->setPlainText(Q(RtfToPlainText(m_body)));  // the formatting of a rich-text notice is not shown
  body->setOpenExternalLinks(false);
  layout->addWidget(body);
  check_ = new QCheckBox(Q(m_checkText), this);
  check_->setObjectName("NoticeNeverAgain");
  layout->addWidget(check_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* action = buttons->addButton(Q(m_actionText), QDialogButtonBox::AcceptRole);
  action->setObjectName("NoticeAction");
  buttons->addButton(Q(LoadResString(kIdsButtonCancel)), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(480, 320);
  const int result = exec();
  m_neverAgain = check_->isChecked() ? TRUE : FALSE;
  return result == QDialog::Accepted ? IDOK : IDCANCEL;
}
