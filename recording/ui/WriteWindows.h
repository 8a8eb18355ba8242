// The write's windows beyond the progress window: the "CD in Recorder" dialog and the Write Image Files
// question.
#pragma once

void RegisterWriteWindowsStep();
