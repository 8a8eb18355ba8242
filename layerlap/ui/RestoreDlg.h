// layerlap's main dialog: the split files found on the mounted discs, the restore of the chosen one into
// a chosen file, its progress and its cancel. Scans run on threads of their own and the restore on its
// worker; both reach the window only through queued calls, questions through blocking ones.
#pragma once

#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RestoreWorker.h"
#include "SkinWidgets.h"

class CRestoreDlg : public CVNCDialog {
 public:
  explicit CRestoreDlg(VolumeLister lister, QWidget* parent = nullptr);
  ~CRestoreDlg() override;

  // Builds the skinned controls over the layout and resets the interface (the dialog initialisation).
  void InitDialog();
  // Starts a scan thread unless one runs (when idle, or always for device changes).
  void StartScan(bool onlyWhenIdle);
  // Waits for the running scan (tests and screenshots).
  void WaitForScan();
  void OnOK();
  void OnCancel();
  bool IsIdle() const { return idle_; }
  QListWidget* FileList() const { return list_; }
  // The file dialog's stand-in for runs without a person (tests): the destination it answers.
  void SetDestinationChooser(std::function<QString(const QString& initial)> chooser) { chooser_ = std::move(chooser); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void reject() override { OnCancel(); }

 private:
  friend class DialogRestoreUi;
  void ResetInterface();
  void FillList();
  void WorkerEnded();

  VolumeLister lister_;
  CSplitFileCatalog catalog_;
  std::vector<CSplitFileEntry> shown_;  // copies: the list never points into the catalog
  bool idle_ = true;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> scanning_{false};
  std::atomic<bool> working_{false};
  std::thread worker_, scanner_;
  std::unique_ptr<IRestoreUi> ui_;
  CVNCButton *restore_ = nullptr, *cancelButton_ = nullptr, *close_ = nullptr, *minimize_ = nullptr, *logo_ = nullptr;
  CVNCLabel *status_ = nullptr, *progressText_ = nullptr;
  QProgressBar *overall_ = nullptr, *current_ = nullptr;
  QListWidget* list_ = nullptr;
  std::vector<std::unique_ptr<CVNCStdCtrl>> wrappers_;
  QTimer mountWatch_;
  QByteArray mountTable_;
  qint64 lastF5_ = 0;
  CSplitFileEntry record_;
  std::string destination_;
  std::function<QString(const QString&)> chooser_;
};
