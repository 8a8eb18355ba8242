/*
 * Keeps a text log whose file comes into being at the first Write. Open only notes the path and
 * resets the state, removing an old file unless appending; Write calls OpenFile while no
 * descriptor is open, which puts the header in front, and Close adds the footer. The first failure
 * is shown to the user and sets failed_, after which Write returns FALSE until the next Open.
 */
#include "ReportLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "AppMessages.h"
#include "DiagnosticReportSections.h"
#include "FileOps.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "TempFiles.h"

namespace {

constexpr UINT kIdsErrorOpening = 430;  // "Error opening "
constexpr UINT kIdsErrorWriting = 437;  // "Error writing to "

}  // namespace

CReportLog::~CReportLog() {
  const BOOL written = written_;
  Close();
  if (written && deleteOnClose_) RemoveFileQuietly(path_.c_str());
}

BOOL CReportLog::Open(const char* path, BOOL append) {
  Close();
  path_ = path ? path : "";
  append_ = append;
  written_ = hasContent_ = failed_ = FALSE;
  if (!append && !path_.empty()) RemoveFileQuietly(path_.c_str());
  return !path_.empty();
}

BOOL CReportLog::OpenFile() {
  // O_NOFOLLOW makes the open fail when the name is a symbolic link, and 0600 keeps a new file to
  // its owner.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append_ ? O_APPEND : O_TRUNC);
  fd_ = path_.empty() ? -1 : ::open(path_.c_str(), flags, 0600);
  if (fd_ < 0) {
    Fail(kIdsErrorOpening, path_.empty() ? ENOENT : errno);
    return FALSE;
  }
  written_ = TRUE;
  return WriteRaw(ReportHeaderLine(path_));
}

BOOL CReportLog::Write(const char* text) {
  if (failed_ || !text) return FALSE;
  if (fd_ < 0 && !OpenFile()) return FALSE;
  // A temporary file is named by its real name, not the descriptor it is opened through.
  if (!WriteRaw(ShownTempNames(text))) return FALSE;
  // An empty text still creates the file with its header but does not count as content.
  if (*text) hasContent_ = TRUE;
  return TRUE;
}

BOOL CReportLog::WriteRaw(const CString& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t k = ::write(fd_, text.data() + done, text.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      Fail(kIdsErrorWriting, k < 0 ? errno : ENOSPC);
      return FALSE;
    }
    done += size_t(k);
  }
  return TRUE;
}

void CReportLog::Fail(UINT textId, int error) {
  failed_ = TRUE;
  GetMessageService().Show(
      {LoadResString(textId) + path_ + " " + std::strerror(error), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
}

void CReportLog::Close() {
  if (fd_ < 0) return;
  if (!failed_) WriteRaw(ReportFooterLine(path_));
  ::close(fd_);
  fd_ = -1;
}
