#include "WriteWindows.h"

#include "DiscInRecorderDlg.h"
#include "DriveAnswers.h"
#include "AppState.h"
#include "RecErrorDlg.h"
#include "RecorderListAside.h"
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
}
