#include "CProgressDlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "FileDialogs.h"
#include "AppMessages.h"
#include "DocumentHostQt.h"
#include "GuiBridge.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ResStrings.h"

CProgressDlg::CProgressDlg(QWidget* parent, WRITE_JOB_PARAM& param, int style) : QDialog(parent), param_(param) {
  (void)style;  // images only: no time left, buffer bar or recorder list
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  first_ = new QLabel(this);
  upper_ = new QProgressBar(this);
  second_ = new QLabel(this);
  overall_ = new QProgressBar(this);
  for (QProgressBar* bar : {upper_, overall_}) bar->setRange(0, 100);
  layout->addWidget(first_);
  layout->addWidget(upper_);
  layout->addWidget(second_);
  layout->addWidget(overall_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  connect(cancel_, &QPushButton::clicked, this, [this] { AskCancel(); });
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

void CProgressDlg::AskCancel() {
  if (ended_ || param_.cancel.load()) return;
  PauseWriteGate(true);
  const int answer = GetMessageService().Show(
      {LoadResString(IDS_WR_CANCEL_QUESTION), GetAppName(), MB_YESNO | MB_ICONQUESTION});
  if (answer == IDYES) {
    param_.cancel = 1;
    cancel_->setEnabled(false);
  }
  PauseWriteGate(false);
}

void CProgressDlg::reject() { AskCancel(); }

void CProgressDlg::SetTitle(const CString& text) {
  RunOnGuiThread([&] { setWindowTitle(QString::fromStdString(text)); });
}

void CProgressDlg::SetPos(int upper, int overall) {
  RunOnGuiThread([&] {
    if (upper >= 0) upper_->setValue(std::min(upper, 100));
    if (overall >= 0) overall_->setValue(std::min(overall, 100));
  });
}

void CProgressDlg::SetText(const CString& first, const CString& second) {
  RunOnGuiThread([&] {
    if (!first.empty()) first_->setText(QString::fromStdString(first));
    if (!second.empty()) second_->setText(QString::fromStdString(second));
  });
}

void CProgressDlg::Show(bool show) {
  RunOnGuiThread([&] { setVisible(show); });
}

void CProgressDlg::End(int code) {
  RunOnGuiThread([&] {
    ended_ = true;
    done(code);
  });
}

namespace {

int RunProgressWindow(WRITE_JOB_PARAM& param, WriteStartEvent& start, const std::function<void()>&, int style) {
  CProgressDlg dialog(CMainFrame::GetMainFrame(), param, style);
  SetProgressWindow(&dialog);
  // The worker starts once the window's modal loop runs and serves the bridge.
  QTimer::singleShot(0, &dialog, [&start] { start.Set(); });
  const int result = dialog.exec();
  SetProgressWindow(nullptr);
  return result;
}

BOOL AskImageFile(CString& path, CString& description) {
  // The description field only: keeping booklet, label and inlay beside the image is not built.
  FileSave dialog(path, "q9d", LoadResString(1034), {}, CMainFrame::GetMainFrame());
  dialog.m_strDescription = description;
  if (dialog.DoModal() != IDOK || dialog.selectedFiles().isEmpty()) return FALSE;
  path = dialog.selectedFiles().front().toStdString();
  description = dialog.m_strDescription;
  return TRUE;
}

}  // namespace

void InstallWriteWindows() {
  SetProgressRunner(&RunProgressWindow);
  SetImageFileAsker(&AskImageFile);
}

void RemoveWriteWindows() {
  SetProgressRunner({});
  SetImageFileAsker({});
}
