// The write worker: builds every job's tracks, copies on-the-fly tracks into the disc image file or their
// track files, records them onto the chosen recorders, and closes the write with exactly one message;
// each write is recorded in the CD log (CdLog.h).
#pragma once

#include <functional>

#include "WriteJob.h"

UINT WriteThreadProc(WRITE_JOB_PARAM* param, WriteStartEvent* start);
// Installs WriteThreadProc as the document's write worker, the record road and the writer of the kept
// images' project.
void RegisterWriteWorker();

// The closing report of a write on several recorders: shows their summary and offers to save it under a
// proposed file name. The window build installs it; without it the closing message box shows the summary.
using WriteReportDialog = std::function<void(const CString& text, const CString& fileName)>;
void SetWriteReportDialog(WriteReportDialog dialog);
