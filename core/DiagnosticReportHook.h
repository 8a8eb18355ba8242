// The diagnostic report of the recording module as the core reaches it: the report writes into the
// file the settings' report path names. The system information log sets that path to the user's file
// for one call and puts it back however the call ends.
#pragma once

#include <functional>

#include "AppSettings.h"
#include "wintypes.h"

// Writes the plain system report (no failed write); false with the reason when the file could not be
// written. Unset: the report is not available.
using DiagnosticReportWriter = std::function<bool(CString& error)>;
DiagnosticReportWriter& GetDiagnosticReportWriter();

class ScopedReportPath {
 public:
  explicit ScopedReportPath(const CString& path) : saved_(GetAppSettings().m_errorReportFile) {
    GetAppSettings().m_errorReportFile = path;
  }
  ~ScopedReportPath() { GetAppSettings().m_errorReportFile = saved_; }
  ScopedReportPath(const ScopedReportPath&) = delete;
  ScopedReportPath& operator=(const ScopedReportPath&) = delete;

 private:
  CString saved_;
};

// The default system information log: "ZEBINFO.LOG" in the folder of the report path (the path itself
// when it has no folder).
CString DefaultSystemLogPath(const CString& reportPath);
