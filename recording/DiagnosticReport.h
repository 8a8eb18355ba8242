// The diagnostic report: the project's track list, the SCSI layer and its libraries, the folders, a
// system summary, the host adapters and the component list, written into the settings' report file.
// The whole text is made first and replaces the file in one step, so a report is never half-written.
#pragma once

#include "wintypes.h"

struct RECJOB_ERROR;

// With an error record the failed write heads the report. False (with the reason) when the file could
// not be written.
bool BuildDiagnosticReport(const RECJOB_ERROR* error, CString* failure = nullptr);
// The report written into the given file instead: the settings' report path names it for the call and
// comes back however the call ends.
bool BuildDiagnosticReportAt(const RECJOB_ERROR* error, const CString& path, CString* failure = nullptr);
// The report's text as BuildDiagnosticReport writes it.
CString DiagnosticReportText(const RECJOB_ERROR* error);
// Installs the report as the core's diagnostic report writer.
void RegisterDiagnosticReport();
