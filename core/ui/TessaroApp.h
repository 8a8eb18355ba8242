// The application object: brings the program up as a single instance, shows the main window, runs the
// command line and the message loop, and takes everything down again in order.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"

class CMainFrame;
class QTimer;
namespace ipc {
class NamedMutex;
}

// The windows' class (WM_CLASS on X11) and the desktop entry's name (the application id on Wayland), which
// the installed desktop entry "tessaro.desktop" names as its StartupWMClass.
inline constexpr char kWindowClass[] = "Tessaro";
inline constexpr char kDesktopFileName[] = "tessaro";

class CTessaroApp : public QObject {
  Q_OBJECT

 public:
  explicit CTessaroApp(std::vector<std::string> args);
  ~CTessaroApp() override;

  static CTessaroApp* GetApp();

  // False when the program is to end at once (another instance runs).
  bool InitInstance();
  // The message loop, then the scheduled actions for program exit.
  int Run();
  void ExitInstance();

  void OnFileNew();
  void OnFileOpen();
  // Opens a project the user chose (File Open, a recent file); false when it did not open.
  bool OpenFile(const std::string& path);
  // Help: the guide's contents, its index of terms, or the page for what the main window shows (F1).
  enum class HelpPage { kContents, kIndex, kShownView };
  void OnHelp(HelpPage page);
  CMainFrame* MainFrame() const { return frame_.get(); }

 private:
  void OnIdle();
  // The start's scheduled actions, once the window is up and the recorders are listed.
  void RunStartActions();

  std::vector<std::string> args_;
  std::unique_ptr<ipc::NamedMutex> instanceMutex_;
  std::unique_ptr<ipc::NamedMutex> siblingMutex_;
  std::unique_ptr<CMainFrame> frame_;
  QTimer* idleTimer_ = nullptr;
  bool classRegistered_ = false;
  bool windowUp_ = false, recordersListed_ = false, startActionsRun_ = false;
};

// main(): the whole program run. registerModules registers the steps, jobs and host services of the
// modules built on top of the core; it runs once the language is chosen, before the start-up sequence.
// Exit code of a start without a display (the window system cannot be reached).
inline constexpr int kExitNoDisplay = 3;
int RunTessaro(int argc, char** argv, const std::function<void()>& registerModules = {});
