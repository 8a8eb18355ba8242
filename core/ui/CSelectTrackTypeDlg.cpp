/*
 * Shows a list of named icons and hands back the index of the chosen row in m_nRow. The caller
 * fills m_rows before the dialog is first shown, because showEvent builds the list from them once.
 * OK and a double click both go through accept, which stores the row; Cancel goes to reject and
 * leaves m_nRow alone.
 */
#include "CSelectTrackTypeDlg.h"
#include "QtText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogTextIds.h"
#include "HtmlHelp.h"
#include "ResStrings.h"

namespace {
}  // namespace

CSelectTrackTypeDlg::CSelectTrackTypeDlg(QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kMainWindow);
  setObjectName("CSelectTrackTypeDlg");
  setWindowTitle(Res(kIdsSelectTrackTypeCaption));
  auto* prompt = new QLabel(Res(kIdsSelectTrackTypePrompt), this);
  prompt->setObjectName("prompt");
  list_ = new QListWidget(this);
  list_->setObjectName("types");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setIconSize(QSize(16, 16));
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Res(kIdsButtonOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  buttons->addButton(Res(kIdsButtonCancel), QDialogButtonBox::RejectRole)->setObjectName("cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &CSelectTrackTypeDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSelectTrackTypeDlg::reject);
  // A double click on a row acts as OK; beside the rows there is no item and nothing happens.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
}

void CSelectTrackTypeDlg::showEvent(QShowEvent* event) {
  // A dialog can be shown more than once; the flag keeps the rows from being added again and the
  // user's selection from being reset.
  if (!initialised_) {
    initialised_ = true;
    for (const Row& row : m_rows) list_->addItem(new QListWidgetItem(row.icon, QString::fromStdString(row.name)));
    if (m_nRow >= 0 && m_nRow < list_->count()) list_->setCurrentRow(m_nRow);
    // The first row ends up selected and focused whatever was preset.
    if (list_->count() > 0) list_->setCurrentRow(0);
    list_->setFocus();
  }
  QDialog::showEvent(event);
}

void CSelectTrackTypeDlg::accept() {
  const int row = list_->currentRow();
  // The current row is -1 in an empty list, so OK does nothing there, while Cancel still ends the
  // dialog.
  if (row < 0) return;  // no focused row: the dialog stays open
  m_nRow = row;
  QDialog::accept();
}
