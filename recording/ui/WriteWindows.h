// The write's windows beyond the progress window: the "CD in Recorder" dialog, the Write Image Files
// question and the recording error dialogs.
#pragma once

void RegisterWriteWindowsStep();
