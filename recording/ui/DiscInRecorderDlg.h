// The "CD in Recorder" dialog: waits for a disc in the chosen recorder and shows it on its pages (Disc
// Info, Details, Tracks, and when asked for Close Disc/Session and Erase), with the tray's state, a
// Load/Eject button, a count-down that continues by itself and a status line that says why the disc
// cannot be used. The tray is polled once a second; OK is enabled only for a disc that suits the write.
// The drive is asked on a worker of the dialog's own and the answers come through the event loop: the
// dialog shows at once, saying that the drive is being asked, fills as the answers come, and the window
// keeps answering while a slow drive takes its time.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "DiscInRecorder.h"

class DriveAnswers;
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

  // One second of the dialog's clock (the timer calls it); nothing while the drive is still asked.
  void Tick();
  // The drive has questions of the dialog's not answered yet.
  bool Asking() const;
  QPushButton* OkButton() const { return ok_; }
  QPushButton* LoadEjectButton() const { return loadEject_; }
  QLabel* StatusLine() const { return status_; }
  QLabel* TrayText() const { return tray_; }
  QLabel* CountDown() const { return countDown_; }
  QTabWidget* Pages() const { return pages_; }

 protected:
  void done(int result) override;

 private:
  // Asks the drive on the dialog's worker; then runs on the window thread with the answer, unless the
  // dialog was closed meanwhile.
  void AskDrive(std::function<std::function<void()>()> question);
  void TakeRecorder(bool known, DWORD writeModes, WORD eraseTypes);
  // Asks the tray (and reads a loaded disc); then goes on with the rest of the caller's step.
  void UpdateTrayStatus(std::function<void()> then = {});
  void TakeTrayStatus(int status, const std::function<void()>& then);
  void ShowDisc(_DISC_EX* disc);
  void ShowNoDisc();
  void ShowAsking();
  bool CheckDiscNow(bool automatic, int tray);
  void Accept(bool automatic);
  void AcceptWith(bool automatic, int tray);
  void CountSecond();
  void OnLoadEject();
  void OnFinalize();
  void OnErase();
  // Runs an operation on the disc on a worker while the user sees it run: the "Operation in Progress"
  // wait dialog, or the progress window the operation reports to.
  enum class Feedback { Wait, Progress };
  std::string RunAside(const std::function<std::string()>& operation, Feedback feedback);
  void FillRows(QFormLayout* form, std::vector<QLabel*>& values, const std::vector<std::pair<std::string, std::string>>& rows);

  DiscInRecorderArgs args_;
  DriveAnswers* drive_ = nullptr;
  bool closed_ = false;  // ended while the drive was asked: what the answer brings is not acted on
  bool polling_ = false;    // a tray question is under way
  bool accepting_ = false;  // an OK (or the count-down's) waits for the tray's answer
  _DISC_EX* disc_ = nullptr;
  bool selected_ = false;
  bool canMoveTray_ = false;
  bool load_ = true;
  int lastTray_ = -1;
  int seconds_ = 0;
  bool paused_ = false;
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
