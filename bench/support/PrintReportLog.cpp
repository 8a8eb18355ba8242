#include "PrintReportLog.h"

#include <cstdio>

#include "CCDJobFSys.h"
#include "ReportLog.h"

bool PrintReportLog(const char* program) {
  const CReportLog* log = GetFSysReportLog();
  if (!log || !log->HasContent()) return false;
  if (std::FILE* file = std::fopen(log->GetPath().c_str(), "rb")) {
    char line[4096];
    while (std::fgets(line, sizeof(line), file)) std::printf("%s: report log: %s", program, line);
    std::fclose(file);
    std::printf("\n");
  }
  return true;
}
