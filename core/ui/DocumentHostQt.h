// The document's side of the windows: main window, wait cursor, splash, status text, recent files and
// the file dialogs of Save As and File Open.
#pragma once

#include <QString>

#include "DocumentHost.h"

// A file-dialog filter "Text|pattern;pattern|…||" in Qt's form "Text (pattern pattern);;…".
QString QtFileFilter(const CString& filter);

class CDocumentHostQt : public IDocumentHost {
 public:
  CWnd* MainWindow() override;
  // The project window's side, when it is there.
  CWnd* JobPane() override;
  CCDJob* ActiveJob() override;
  void DeactivateActiveJob() override;
  void LeaveDeviceView() override;
  void RefillTrackList() override;
  void ShowJob(CCDJob* job) override;
  bool ProjectWritable() override;
  void NotifyWizard(int code, int number) override;
  void PostProjectCommand(UINT command) override;
  bool MainWindowVisible() override;
  void EnableMainWindow(bool enable) override;
  void SetStatusText(const CString& text) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void WaitSplash(int milliseconds) override;
  void RunFileOpen() override;
  void AddToRecentFiles(const CString& path) override;
  int RunNewProjectDialog(ZEB_PLUGINFO* list, BOOL& showAtStartup, ZEB_PLUGINFO*& selected,
                          CString& projectName) override;
  bool RunSaveAsDialog(const CString& currentPath, const CString& filter, CString& path,
                       CString& description) override;
};
