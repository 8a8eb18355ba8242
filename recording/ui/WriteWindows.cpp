#include "WriteWindows.h"

#include "DiscInRecorderDlg.h"
#include "DriveAnswers.h"
#include "RecErrorDlg.h"
#include "RecordRoad.h"
#include "ReportDlg.h"
#include "WriteImagesDlg.h"

void RegisterWriteWindowsStep() {
  RegisterDiscInRecorderDialog();
  RegisterWriteImagesDialog();
  RegisterRecErrorDialogs();
  RegisterReportDialog();
  SetDriveQuestionRunner(&AskDriveServingTheWindow);
}
