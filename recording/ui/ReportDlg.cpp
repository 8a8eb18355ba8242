#include "ReportDlg.h"
#include "QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "DesktopAutomount.h"
#include "GuiBridge.h"
#include "MainFrame.h"
#include "ReportFileWrite.h"
#include "ResStrings.h"
#include "WindowHelpers.h"
#include "WriteThread.h"
#include "FileDialog.h"

namespace {

enum : UINT {
  IDS_REPORT_TITLE = 6130000,
  IDS_SAVE_REPORT = 6130001,
  IDS_CLOSE = 6130002,
  IDS_REPORT_NOT_SAVED = 6130003,
};


}  // namespace

CReportDlg::CReportDlg(QWidget* parent, const CString& text, const CString& fileName)
    : QDialog(parent), body_(text), fileName_(fileName) {
  setWindowTitle(Res(IDS_REPORT_TITLE));
  auto* layout = new QVBoxLayout(this);
  text_ = new QTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QTextEdit::NoWrap);
  text_->setPlainText(QString::fromStdString(text));
  layout->addWidget(text_);
  auto* row = new QHBoxLayout;
  save_ = new QCheckBox(Res(IDS_SAVE_REPORT), this);
  row->addWidget(save_);
  row->addStretch();
  close_ = new QPushButton(Res(IDS_CLOSE), this);
  close_->setDefault(true);
  row->addWidget(close_);
  layout->addLayout(row);
  connect(close_, &QPushButton::clicked, this, &CReportDlg::accept);
  resize(SizeWithinScreen(this, QSize(520, 360)));
  // Only a hold this dialog took is given back; one the running write holds stays with the write.
  automountHeld_ = sessmgr::HoldDesktopAutomount();
}

CReportDlg::~CReportDlg() {
  if (automountHeld_) sessmgr::RestoreDesktopAutomount();
}

bool CReportDlg::Save(const QString& path) const {
  // Written whole beside the name and renamed over it; a FIFO or device there is refused, a link replaced.
  return WriteReportFile(path.toStdString(), body_);
}

void CReportDlg::accept() {
  if (save_->isChecked()) {
    QFileDialog dialog(this, QString(), QString::fromStdString(fileName_));
    filedlg::ListByName(dialog);
    dialog.setObjectName("ReportSaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);  // asks before overwriting
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      const QString path = dialog.selectedFiles().front();
      QApplication::setOverrideCursor(Qt::WaitCursor);
      const bool saved = Save(path);
      QApplication::restoreOverrideCursor();
      if (!saved)
        AppMessageBox(FormatMessageText(LoadResString(IDS_REPORT_NOT_SAVED), {path.toStdString()}).c_str(),
                      MB_OK | MB_ICONEXCLAMATION);
    }
  }
  QDialog::accept();
}

void RegisterReportDialog() {
  SetWriteReportDialog([](const CString& text, const CString& fileName) {
    RunOnGuiThread([&] {
      QWidget* parent = QApplication::activeWindow();
      if (!parent) parent = CMainFrame::GetMainFrame();
      CReportDlg dialog(parent, text, fileName);
      dialog.exec();
    });
  });
}
