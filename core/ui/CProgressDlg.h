// The progress window of a write: title, two text lines, the upper and the overall bar, and Cancel. It
// runs modally on the GUI thread while the write worker reports to it through the blocking bridge.
// Cancel pauses the worker at its next progress report, asks, and sets the write's cancel flag.
#pragma once

#include <QDialog>

#include "WriteJob.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg : public QDialog, public IProgressWindow {
 public:
  CProgressDlg(QWidget* parent, WRITE_JOB_PARAM& param, int style);

  // IProgressWindow, called from the worker.
  void SetTitle(const CString& text) override;
  void SetPos(int upper, int overall) override;
  void SetText(const CString& first, const CString& second) override;
  void Show(bool show) override;
  void End(int code) override;

  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* OverallBar() const { return overall_; }

 protected:
  void reject() override;  // Escape and the window's close button ask as Cancel does

 private:
  void AskCancel();

  WRITE_JOB_PARAM& param_;
  QLabel* first_ = nullptr;
  QLabel* second_ = nullptr;
  QProgressBar* upper_ = nullptr;
  QProgressBar* overall_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool ended_ = false;
};

// Installs the progress window as the write's progress runner, and the save dialog that asks for the
// disc image file's name.
void InstallWriteWindows();
void RemoveWriteWindows();
