#include "DiagnosticReportHook.h"

DiagnosticReportWriter& GetDiagnosticReportWriter() {
  static DiagnosticReportWriter writer;
  return writer;
}

CString DefaultSystemLogPath(const CString& reportPath) {
  const size_t slash = reportPath.rfind('/');
  if (slash == CString::npos) return reportPath;
  return reportPath.substr(0, slash + 1) + "ZEBINFO.LOG";
}
