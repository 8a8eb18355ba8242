/*
 * Lets the user pick one file from a disc folder, listed under its ISO or its Joliet name. The
 * constructor fills the list and selects the current file if it is there; Ok stores the chosen
 * name in m_strResult before closing, so the caller can read it once the dialog is accepted.
 */
#include "SelectFileDlg.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QListWidget>
#include <QVBoxLayout>

#include "AutorunTextIds.h"
#include "FsEntry.h"
#include "HtmlHelp.h"
#include "ResStrings.h"

CSelectFileDlg::CSelectFileDlg(const CFsDirEntry* root, bool joliet, const CString& current, QWidget* parent)
    : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kDataDisc);
  setWindowTitle(QString::fromStdString(LoadResString(IDS_FS_SELECT_FILE)));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setViewMode(QListView::ListMode);
  layout->addWidget(list_);
  const QIcon icon = QIcon::fromTheme("text-x-generic");
  // A null root leaves the list empty, and then only Cancel closes the dialog.
  if (root)
    for (const CFsFileEntry* f : root->GetFiles()) {
      // Files excluded from the chosen tree are not offered.
      if (f->TestFlags(joliet ? FSE_NOJOLIET : FSE_NOISO)) continue;
      const CString name = (joliet ? f->GetJolietName() : f->GetIsoName()).substr(0, 255);
      list_->addItem(new QListWidgetItem(icon, QString::fromStdString(name)));
      // The comparison uses the shortened name, so a current name longer than 255 is not
      // preselected.
      if (!current.empty() && name == current) list_->setCurrentRow(list_->count() - 1);
    }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Ok(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Ok(); });
}

void CSelectFileDlg::Ok() {
  QListWidgetItem* item = list_->currentItem();
  // With nothing selected, OK leaves the dialog open.
  if (!item) return;
  m_strResult = item->text().left(255).toStdString();
  accept();
}
