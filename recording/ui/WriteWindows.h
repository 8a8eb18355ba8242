// The write's windows beyond the progress window: the "CD in Recorder" dialog, the Write Image Files
// question, the recording error dialogs and the closing report.
#pragma once

void RegisterWriteWindowsStep();
