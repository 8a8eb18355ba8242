#include "WriteWindows.h"

#include "DiscInRecorderDlg.h"

void RegisterWriteWindowsStep() { RegisterDiscInRecorderDialog(); }
