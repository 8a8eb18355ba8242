// "Disc Capacity Exceeded": the project does not fit on the inserted medium. Proceed writes anyway
// (optionally after a test run), Retry goes back to the disc in the recorder, Cancel gives up.
#pragma once

#include <QDialog>

#include "wintypes.h"

class QCheckBox;
class QPushButton;

class CCapacityDlg : public QDialog {
  Q_OBJECT

 public:
  enum Answer { kProceed = 5, kRetry = 4, kCancel = 2 };
  // Both sizes in blocks; testRun: the test-run box's state at start. Without offerTestRun (no simulation can
  // come before the write any more) the box is not shown.
  CCapacityDlg(LONG projectBlocks, LONG capacityBlocks, bool testRun, QWidget* parent = nullptr,
               bool offerTestRun = true);

  // Runs the dialog: kProceed, kRetry or kCancel.
  int DoModal();
  bool TestRun() const { return testRun_; }

  QCheckBox* TestRunBox() const { return testRunBox_; }
  QPushButton* ProceedButton() const { return proceed_; }
  QPushButton* RetryButton() const { return retry_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QCheckBox* testRunBox_ = nullptr;
  QPushButton* proceed_ = nullptr;
  QPushButton* retry_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool testRun_ = true;
};
