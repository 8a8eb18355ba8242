// What the document asks of the windows around it: the main frame, the project window with its job
// pane, track list and info panel, the source browser, and the New Project and Save As dialogs. The
// window build installs its implementation; tests install doubles. Without one nothing is shown and the
// dialogs answer Cancel.
#pragma once

#include "CDJob.h"
#include "ZebRecords.h"
#include "wintypes.h"

class IDocumentHost {
 public:
  virtual ~IDocumentHost() = default;
  virtual CWnd* MainWindow() { return nullptr; }
  virtual bool MainWindowVisible() { return false; }
  // Enables or disables the main window (from any thread), as around the tray steps after a write.
  virtual void EnableMainWindow(bool enable) { (void)enable; }
  // The project window's job pane: parent of the jobs' windows.
  virtual CWnd* JobPane() { return nullptr; }
  // The project window's active job, or null.
  virtual CCDJob* ActiveJob() { return nullptr; }
  // The active job is deactivated and the project window shows its track list.
  virtual void DeactivateActiveJob() {}
  // The source browser leaves its device view.
  virtual void LeaveDeviceView() {}
  // The project window refills its track list from the document.
  virtual void RefillTrackList() {}
  // The info panel hands its edited fields (the description) to the document.
  virtual void SaveInfoPanel() {}
  // The project window shows the job's own pane: the job becomes its active job (view state 2).
  virtual void ShowJob(CCDJob* job) { (void)job; }
  // The project window's verdict on the track flags: false while a track forbids a write.
  virtual bool ProjectWritable() { return true; }
  // A registered wizard window gets its message (code, number); nothing without one.
  virtual void NotifyWizard(int code, int number) { (void)code, (void)number; }
  // Posts WM_COMMAND with wParam 0xFFFF0000 | command to the project window, when it exists.
  virtual void PostProjectCommand(UINT command) { (void)command; }
  virtual void SetStatusText(const CString& text) { (void)text; }
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // Waits for the splash screen, at most milliseconds.
  virtual void WaitSplash(int milliseconds) { (void)milliseconds; }
  // The application's File Open command.
  virtual void RunFileOpen() {}
  // The recently used file list.
  virtual void AddToRecentFiles(const CString& path) { (void)path; }

  // New Project dialog: list of types (and entries), the current "Show New Box at Startup". Answers
  // IDOK (selected, name and showAtStartup filled), IDCANCEL, or kNewProjectOpen.
  static constexpr int kNewProjectOpen = 2052;
  virtual int RunNewProjectDialog(ZEB_PLUGINFO* list, BOOL& showAtStartup, ZEB_PLUGINFO*& selected,
                                  CString& projectName) {
    (void)list, (void)showAtStartup, (void)selected, (void)projectName;
    return IDCANCEL;
  }
  // The file-save dialog of Save As: default extension "CPJ", the filter text given, the description
  // field preset. true with the chosen path and the field's text.
  virtual bool RunSaveAsDialog(const CString& currentPath, const CString& filter, CString& path,
                               CString& description) {
    (void)currentPath, (void)filter, (void)path, (void)description;
    return false;
  }
};
