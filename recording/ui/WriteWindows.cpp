#include "WriteWindows.h"

#include "DiscInRecorderDlg.h"
#include "WriteImagesDlg.h"

void RegisterWriteWindowsStep() {
  RegisterDiscInRecorderDialog();
  RegisterWriteImagesDialog();
}
