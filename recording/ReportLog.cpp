#include "ReportLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CReportLog::~CReportLog() { Close(); }

BOOL CReportLog::Open(const char* path, BOOL append) {
  Close();
  path_ = path ? path : "";
  hasContent_ = FALSE;
  failed_ = FALSE;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
  fd_ = ::open(path_.c_str(), flags, 0600);
  return fd_ >= 0;
}

BOOL CReportLog::Write(const char* text) {
  if (fd_ < 0 || failed_ || !text) return FALSE;
  size_t n = std::strlen(text), done = 0;
  while (done < n) {
    ssize_t k = ::write(fd_, text + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      failed_ = TRUE;
      return FALSE;
    }
    done += size_t(k);
  }
  if (n) hasContent_ = TRUE;
  return TRUE;
}

void CReportLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
