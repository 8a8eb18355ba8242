#include "ProgramServices.h"

#include <QCoreApplication>
#include <QPointer>

#include "AppSettings.h"
#include "AppState.h"
#include "CDJob.h"
#include "CDJobDLL.h"
#include "CProgressDlg.h"
#include "JobMessageEvent.h"
#include "TPropertySheet.h"
#include "z8src.h"

void InstallProgramServices() {
  // A job's posted message reaches its window later, on the GUI thread.
  SetJobMessagePoster([](CWnd* window, DWORD message, DWORD wParam, DWORD lParam) -> BOOL {
    if (!window) return FALSE;
    QCoreApplication::postEvent(window, new JobMessageEvent(message, wParam, lParam));
    return TRUE;
  });
  // Every 5 seconds of idle time the toolbars learn their commands' states.
  GetAppHooks().idleRefresh = [] { TB_Update(nullptr); };
  // Tab reaching a plug-in's job that does not take it itself focuses the job's window when it shows.
  SetJobWindowFocuser([](CWnd* window) {
    if (window && window->isVisible()) window->setFocus(Qt::TabFocusReason);
  });
  TPropertySheet::SetStackedTabsSource([] { return GetAppSettings().m_stackedTabs != FALSE; });
  InstallWriteWindows();
}

void RemoveProgramServices() {
  SetJobMessagePoster({});
  GetAppHooks().idleRefresh = {};
  SetJobWindowFocuser(nullptr);
  TPropertySheet::SetStackedTabsSource({});
  RemoveWriteWindows();
}
