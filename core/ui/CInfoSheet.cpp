#include "CInfoSheet.h"
#include "QtText.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "ComponentList.h"
#include "DiagnosticReportHook.h"
#include "DocumentHostQt.h"
#include "PathStrings.h"
#include "ResStrings.h"
#include "SystemFacts.h"
#include "TPropertySheet.h"
#include "FileDialog.h"

namespace {

enum : UINT {
  kIdsInfo = 217,
  kIdsSystem = 533,
  kIdsExtension = 442,
  kIdsVersion = 590,
  kIdsDateTime = 410,
  kIdsDescription = 411,
  kIdsItem = 593,
  kIdsInformation = 594,
  kIdsLogFilter = 483,
  kIdsExtensionsTitle = 6070043,
  kIdsCreateLog = 6070040,
  kIdsReportMissing = 6070041,
  kIdsReportFailed = 6070042,
};


QTreeWidget* NewList(QWidget* parent, const QStringList& columns) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(columns);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

// A page's size with its list wide enough for every column and tall enough for a dozen rows.
QSize WithWholeList(QSize pageHint, const QTreeWidget* list) {
  constexpr int kRowsInView = 12;
  const int frame = 2 * list->frameWidth();
  const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  const int rowHeight = list->topLevelItemCount() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
  const QSize listHint = list->sizeHint();
  const QSize wanted(list->header()->length() + frame + scrollBar,
                     list->header()->sizeHint().height() + kRowsInView * rowHeight + frame + scrollBar);
  return pageHint + (wanted.expandedTo(listHint) - listHint);
}

void AddLogButton(CPropertyPage* page, QVBoxLayout* layout) {
  auto* button = new QPushButton(Res(kIdsCreateLog), page);
  button->setObjectName("CreateSystemInfoLog");
  QObject::connect(button, &QPushButton::clicked, page, [page] { CreateSystemInfoLog(page); });
  layout->addWidget(button, 0, Qt::AlignRight);
}

}  // namespace

ExtensionPage::ExtensionPage(QWidget* parent) : CPropertyPage(LoadResString(kIdsExtensionsTitle), parent) {
  auto* layout = new QVBoxLayout(this);
  list_ = NewList(this, {Res(kIdsExtension), Res(kIdsVersion), Res(kIdsDateTime), Res(kIdsDescription)});
  list_->setObjectName("ExtensionList");
  layout->addWidget(list_, 1);
  AddLogButton(this, layout);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (const ComponentRecord& r : CollectComponentFiles())
    list_->addTopLevelItem(new QTreeWidgetItem(
        {QString::fromStdString(r.name), QString::fromStdString(r.version), QString::fromStdString(r.date),
         QString::fromStdString(r.description)}));
  for (int c = 0; c < 4; ++c) list_->resizeColumnToContents(c);
  QApplication::restoreOverrideCursor();
}

QSize ExtensionPage::sizeHint() const { return WithWholeList(CPropertyPage::sizeHint(), list_); }

MemoryPage::MemoryPage(QWidget* parent) : CPropertyPage(LoadResString(kIdsSystem), parent) {
  auto* layout = new QVBoxLayout(this);
  list_ = NewList(this, {Res(kIdsItem), Res(kIdsInformation)});
  list_->setObjectName("SystemList");
  layout->addWidget(list_, 1);
  AddLogButton(this, layout);
  Fill();
}

QSize MemoryPage::sizeHint() const { return WithWholeList(CPropertyPage::sizeHint(), list_); }

BOOL MemoryPage::OnSetActive() {
  Fill();
  return TRUE;
}

void MemoryPage::Fill() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  list_->clear();
  MemoryStatus memory;
  GetMemoryStatus(memory);
  for (const auto& [item, information] : SystemPageRows(memory))
    list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(item), QString::fromStdString(information)}));
  for (int c = 0; c < 2; ++c) list_->resizeColumnToContents(c);
  QApplication::restoreOverrideCursor();
}

void CreateSystemInfoLog(QWidget* parent) {
  CreateUserStateFolder();  // the proposal's folder is there to open
  QFileDialog dialog(parent, QString(), QString::fromStdString(DefaultSystemLogPath(GetAppSettings().m_errorReportFile)),
                     QtFileFilter(LoadResString(kIdsLogFilter)));
  filedlg::ListByName(dialog);
  dialog.setObjectName("SystemInfoLogDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("log");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const CString path = dialog.selectedFiles().front().toStdString();
  DiagnosticReportWriter& writer = GetDiagnosticReportWriter();
  if (!writer) {
    AppMessageBoxId(kIdsReportMissing, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CString failure;
  bool written = false;
  {
    ScopedReportPath swap(path);  // the user's report path comes back however the report ends
    QApplication::setOverrideCursor(Qt::WaitCursor);
    written = writer(failure);
    QApplication::restoreOverrideCursor();
  }
  if (!written)
    AppMessageBox(FormatMessageText(LoadResString(kIdsReportFailed), {path + "\n" + failure}).c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
}

int DoInfoSheet(QWidget* parent) {
  TPropertySheet sheet(kIdsInfo, parent);
  sheet.setObjectName("InfoSheet");
  sheet.SetIcon(QIcon::fromTheme("dialog-information"));
  sheet.AddPage(new ExtensionPage);
  sheet.AddPage(new MemoryPage);
  return sheet.DoModal();
}
