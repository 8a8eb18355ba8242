#include "WriteWindows.h"

#include "AppSettings.h"
#include "DiscInRecorderDlg.h"
#include "DriveAnswers.h"
#include "AppState.h"
#include "RecErrorDlg.h"
#include "RecorderList.h"
#include "RecorderListAside.h"
#include "RecorderListWait.h"
#include "RecordRoad.h"
#include "ReportDlg.h"
#include "WriteImagesDlg.h"

void RegisterWriteWindowsStep() {
  RegisterDiscInRecorderDialog();
  RegisterWriteImagesDialog();
  RegisterRecErrorDialogs();
  RegisterReportDialog();
  SetDriveQuestionRunner(&AskDriveServingTheWindow);
  GetAppHooks().readRecorders = &ReadRecordersAtStart;  // the window shows before the drives answered
  // What needs the chosen recorder before the list came (a project's session import at start) waits for it.
  SetRecorderListWait([] {
    return AwaitRecorderListSaying([] {
      const CAppSettings& settings = GetAppSettings();
      return settings.m_recorderCount > 0 && !settings.m_recorderIds.empty() && FindRecorder(settings.m_recorderIds.front());
    });
  });
}
