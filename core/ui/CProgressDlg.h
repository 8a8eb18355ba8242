// The progress window of a write: title, two text lines, the upper and the overall bar with its percent,
// and Cancel (style 2); a recording adds the time left and the write buffer's bar (style 3) and, on
// several recorders, one row per recorder (style 4). It runs modally on the GUI thread while the write
// worker reports to it through the blocking bridge. Cancel pauses the worker at its next progress
// report, asks, and sets the write's cancel flag. (The game button of the recording style is left out:
// there is no game to start.)
#pragma once

#include <QDialog>

#include <vector>

#include "WriteJob.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;

class CProgressDlg : public QDialog, public IProgressWindow {
 public:
  CProgressDlg(QWidget* parent, WRITE_JOB_PARAM& param, int style);

  // IProgressWindow, called from the worker.
  void SetTitle(const CString& text) override;
  void SetPos(int upper, int overall) override;
  void SetText(const CString& first, const CString& second) override;
  void Show(bool show) override;
  void End(int code) override;
  void SetTimeLeft(int seconds) override;
  void SetBuffer(int percent) override;
  void EnableBuffer(bool enable) override;
  void EnableCancel(bool enable) override;
  void SetTargetNames(const std::vector<std::string>& names) override;
  void SetTargetCodes(const std::vector<DWORD>& codes) override;

  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* OverallBar() const { return overall_; }
  QProgressBar* BufferBar() const { return buffer_; }
  QLabel* PercentText() const { return percent_; }
  QLabel* TimeLeftText() const { return timeLeft_; }
  QTreeWidget* TargetList() const { return targets_; }
  bool Ended() const { return ended_; }  // the worker has ended the window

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
  QLabel* percent_ = nullptr;
  QLabel* timeLeft_ = nullptr;
  QWidget* bufferGroup_ = nullptr;
  QProgressBar* buffer_ = nullptr;
  QTreeWidget* targets_ = nullptr;
  std::vector<std::string> targetNames_;
  std::vector<LONG> targetCodes_;
  int lastTimeLeft_ = -1;
  bool ended_ = false;
};

// Installs the progress window as the write's progress runner, and the save dialog that asks for the
// disc image file's name.
void InstallWriteWindows();
void RemoveWriteWindows();
