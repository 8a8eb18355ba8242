// The "CD in Recorder" dialog: waits for a disc in the chosen recorder and shows it on its pages (Disc
// Info, Details, Tracks, and when asked for Close Disc/Session and Erase), with the tray's state, a
// Load/Eject button, a count-down that continues by itself and a status line that says why the disc
// cannot be used. The tray is polled once a second; OK is enabled only for a disc that suits the write.
// The drive is asked on a worker of the dialog's own: the window keeps answering while a slow drive
// takes its time.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "DiscInRecorder.h"
#include "DriveWorker.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QWidget;

class CDiscInRecorderDlg : public QDialog {
 public:
  CDiscInRecorderDlg(const DiscInRecorderArgs& args, QWidget* parent = nullptr);
  ~CDiscInRecorderDlg() override;

  // Runs the dialog modally; TRUE when it ended with OK.
  BOOL Run();
  // The disc information shown last (engine-owned; null when none).
  _DISC_EX* Disc() const { return disc_; }

  // One second of the dialog's clock (the timer calls it).
  void Tick();
  QPushButton* OkButton() const { return ok_; }
  QPushButton* LoadEjectButton() const { return loadEject_; }
  QLabel* StatusLine() const { return status_; }
  QLabel* TrayText() const { return tray_; }
  QLabel* CountDown() const { return countDown_; }
  QTabWidget* Pages() const { return pages_; }

 protected:
  void done(int result) override;

 private:
  // Runs the question on the drive's worker; the window's events are served until it is answered.
  void AskDrive(const std::function<void()>& question);
  void UpdateTrayStatus();
  void RefreshDiscInfo(bool read);
  bool CheckDiscNow(bool automatic);
  void Accept(bool automatic);
  void OnLoadEject();
  void OnFinalize();
  void OnErase();
  // Runs an operation on the disc on a worker while the user sees it run: the "Operation in Progress"
  // wait dialog, or the progress window the operation reports to.
  enum class Feedback { Wait, Progress };
  std::string RunAside(const std::function<std::string()>& operation, Feedback feedback);
  void FillRows(QFormLayout* form, std::vector<QLabel*>& values, const std::vector<std::pair<std::string, std::string>>& rows);

  DiscInRecorderArgs args_;
  DriveWorker drive_;
  bool closed_ = false;  // ended while the drive was asked: what the answer brings is not acted on
  _DISC_EX* disc_ = nullptr;
  bool selected_ = false;
  bool canMoveTray_ = false;
  bool load_ = true;
  int lastTray_ = -1;
  int seconds_ = 0;
  bool paused_ = false;
  bool ticking_ = false;
  bool trayClosedByTimeout_ = false;

  QLabel* status_ = nullptr;
  QLabel* tray_ = nullptr;
  QLabel* countDown_ = nullptr;
  QPushButton* loadEject_ = nullptr;
  QPushButton* ok_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QFormLayout* infoForm_ = nullptr;
  QFormLayout* detailForm_ = nullptr;
  std::vector<QLabel*> infoValues_, detailValues_;
  QTreeWidget* tracks_ = nullptr;
  QWidget* closePage_ = nullptr;
  QButtonGroup* closeMode_ = nullptr;
  QWidget* erasePage_ = nullptr;
  QComboBox* eraseType_ = nullptr;
  QCheckBox* startAfterErase_ = nullptr;
  QTimer* timer_ = nullptr;
};

// Installs the dialog as the write's disc step and the disc commands' dialog.
void RegisterDiscInRecorderDialog();
