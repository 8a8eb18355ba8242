// The progress window ("Progress" until the worker titles it): one text line, one bar with its percent and
// Cancel (style 1, the disc tools, Verify and imports); a write's has two text lines, the upper and the
// overall bar with its percent, and Cancel (style 2); a recording adds the time left and the write buffer's bar (style 3) and, on
// several recorders, one row per recorder (style 4). It runs modally on the GUI thread while the write
// worker reports to it through the blocking bridge. Cancel pauses the worker at its next progress
// report, asks, and sets the write's cancel flag. (The game button of the recording style is left out:
// there is no game to start.)
#pragma once

#include <QDialog>
#include <QRect>

#include <vector>

#include "WriteJob.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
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
  QProgressBar* UpperBar() const { return upper_; }  // null in style 1
  QLabel* TextLine() const { return second_; }       // the line both styles have
  QLabel* StepLine() const { return first_; }        // the step's line, null in style 1
  QProgressBar* BufferBar() const { return buffer_; }
  QLabel* PercentText() const { return percent_; }
  QLabel* TimeLeftText() const { return timeLeft_; }
  QTreeWidget* TargetList() const { return targets_; }
  bool Ended() const { return ended_; }  // the worker has ended the window

  // The wandering window of "Blank Screen": every five seconds the window moves to a random place on the
  // screen and the mouse pointer is kept inside it; hidden, the pointer goes free.
  void StartWander();
  void StopWander();
  void Wander();
  bool Wandering() const;
  QRect PointerConfinement() const { return confinement_; }

 protected:
  void reject() override;  // Escape and the window's close button ask as Cancel does
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AskCancel();
  void Confine(const QRect& rect);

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
  QTimer* wanderTimer_ = nullptr;
  QRect confinement_;
  bool ended_ = false;
};

// The black full-screen window behind a recording's progress window ("QrX Grayer"): no cursor, owned by
// the main window.
QWidget* CreateGrayerWindow(QWidget* owner);

// Installs the progress window as the write's progress runner, and the save dialog that asks for the
// disc image file's name, and the black full-screen window of "Blank Screen".
void InstallWriteWindows();
void RemoveWriteWindows();
