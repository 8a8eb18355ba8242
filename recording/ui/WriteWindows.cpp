#include "WriteWindows.h"

#include "DiscInRecorderDlg.h"
#include "RecErrorDlg.h"
#include "ReportDlg.h"
#include "WriteImagesDlg.h"

void RegisterWriteWindowsStep() {
  RegisterDiscInRecorderDialog();
  RegisterWriteImagesDialog();
  RegisterRecErrorDialogs();
  RegisterReportDialog();
}
