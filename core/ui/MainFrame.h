// The main window: hosts the view with its panes, the menu and accelerators, the status bar with the
// capacity gauge; keeps its placement in the settings; takes status texts from anywhere in the process;
// watches for device changes and holds off sleep while a disc is written. It serves the main window
// endpoint so that a second start brings it to the front.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SingleInstance.h"
#include "wintypes.h"

namespace ipc {
class Endpoint;
}
class CMeterStatusBar;
class CWizardServer;
class CTessaroView;
class MountWatcher;
class SleepInhibitor;
class QTimer;
struct TRACKSIZE;

inline constexpr int kMinFrameWidth = 400;
inline constexpr int kMinFrameHeight = 200;
// Answer that refuses a suspend query.
inline constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

// Status text: wParam high word = pane, low word non-zero = repaint at once. Answers 1 when the status
// bar exists, else 0. Any thread: a worker waits until the GUI thread has set the text.
LRESULT ZEB_UpdateStatusText(WPARAM wParam, const char* text);

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  static CMainFrame* GetMainFrame();
  // Restores the window when minimised (a maximised one stays maximised) and brings it to the front
  // (GUI thread). The activation token of a second start lets the window system give it the front.
  void BringToFront(const ActivationToken& token = {});
  // Serves the endpoint of the main window class; false when it cannot. A second start is refused while
  // the window is on its way out (from its close until the close is refused), and then opens its own window.
  bool ServeActivation();
  // Opens a file a second start of the program was given, once no dialog is up.
  void OpenPassedFile(const std::string& path);

  // 1 from creation until the window is destroyed.
  bool IsCreated() const { return created_; }
  CMeterStatusBar* MeterStatusBar() const { return statusBar_; }
  CTessaroView* View() const { return view_; }
  // The Assistant protocol's side of the window.
  CWizardServer* Wizard() const { return wizard_.get(); }

  // The status text (GUI thread); see ZEB_UpdateStatusText.
  LRESULT UpdateStatusText(WPARAM wParam, const char* text);
  // Capacity display of the status bar.
  void SetCapacityOk(BOOL ok);
  void SetDiscUsage(long blocks, long meterSize);
  void ShowDiscStatus(const TRACKSIZE& size);
  void ShowDiscStatus(int discCount, DWORD blocks, ULONGLONG bytes);

  // Runs a command by id through the router (menus, toolbar, accelerators, status bar).
  bool OnCommand(UINT id);
  // The shell's AutoPlay question: always cancelled while the window is asked.
  LRESULT OnQueryCancelAutoPlay() const { return 1; }
  // A power change: refused during a write when it is a suspend query (wParam 0), else z8src decides.
  LRESULT OnPowerBroadcast(WPARAM wParam);
  // A device change: swallowed while the recorder is busy, else told to the panes.
  BOOL OnDeviceChange();

  // Whether the window may close (the document's save prompt); false keeps it open.
  void SetCloseQuery(std::function<bool()> canClose) { closeQuery_ = std::move(canClose); }
  // The wizard notification of closing (code, argument); set by the wizard protocol.
  void SetWizardNotify(std::function<void(int code, int arg)> notify) { wizardNotify_ = std::move(notify); }
  // Sends the wizard its registered message, when a wizard is connected.
  void NotifyWizard(int code, int arg) {
    if (wizardNotify_) wizardNotify_(code, arg);
  }

  // Placement and status bar visibility into the settings.
  void SavePlacement();

  // The bars' context menu: the View menu's Toolbar and Status Bar items, so that hiding a bar here is
  // the same as there (check marks and saved state follow).
  QMenu* createPopupMenu() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PlaceFromSettings();
  void RegisterCommands();
  void OnWriting(bool writing);
  // Opens the files second starts handed over, one at a time, once no dialog is up and unless the window is
  // on its way out (GUI thread).
  void OpenHandedFiles();
  // The window stays after all: second starts are taken again and the files that wait are opened.
  void StayAfterClose(QCloseEvent* event);

  std::unique_ptr<ipc::Endpoint> endpoint_;
  std::unique_ptr<CWizardServer> wizard_;
  CMeterStatusBar* statusBar_ = nullptr;
  CTessaroView* view_ = nullptr;
  MountWatcher* mountWatcher_ = nullptr;
  QTimer* updateTimer_ = nullptr;
  std::unique_ptr<SleepInhibitor> inhibitor_;
  std::mutex inhibitorLock_;
  // Guards leaving_ and handedFiles_, which the endpoint's thread reads and fills.
  std::mutex handoverLock_;
  bool leaving_ = false;
  std::vector<std::string> handedFiles_;
  bool handedRetry_ = false;  // a look again at the waiting files is scheduled
  std::function<bool()> closeQuery_;
  std::function<void(int, int)> wizardNotify_;
  bool created_ = false;
  bool placementSaved_ = false;
};
