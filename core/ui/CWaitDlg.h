// "Operation in Progress": a modal box with a turning-disc animation that a worker ends when its work is
// done. The creator sets the event (and, if wanted, the destination of the dialog pointer), starts the
// worker, which waits on the event, and runs the dialog; the worker then calls EndWait.
#pragma once

#include <QDialog>
#include <semaphore>

#include "wintypes.h"

class CAnimBitmapWnd;
class QLabel;

class CWaitDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 280 };
  enum : int { IDC_ANIMATION = 1193, IDCLOSE = 8 };

  explicit CWaitDlg(QWidget* parent = nullptr);
  ~CWaitDlg() override;

  // Released once when the dialog is up.
  std::binary_semaphore* m_hEvent = nullptr;
  // Receives the dialog once it is up.
  CWaitDlg** m_phWnd = nullptr;

  // From any thread: ends the dialog with 0 (the close command).
  void EndWait();
  // Runs the dialog; 0 when ended by EndWait.
  int DoModal() { return exec(); }

  CAnimBitmapWnd* Animation() const { return animation_; }

 public slots:
  void reject() override {}  // only the worker ends it

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();

  QWidget* placeholder_ = nullptr;
  QLabel* text_ = nullptr;
  CAnimBitmapWnd* animation_ = nullptr;
  bool initialised_ = false;
};
