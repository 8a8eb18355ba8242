#include "IsoScriptLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "TempFiles.h"

CIsoScriptLog::~CIsoScriptLog() {
  Close();
  if (delete_ && !path_.empty()) unlink(path_.c_str());
}

BOOL CIsoScriptLog::Write(const char* text) {
  if (failed_ || !text) return 0;
  if (!file_) {
    // The temporary file exists already (made exclusively); links are not followed.
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !(file_ = fdopen(fd, "w"))) {
      if (fd >= 0) close(fd);
      failed_ = TRUE;
      return 0;
    }
  }
  // A temporary file is named by its real name, not the descriptor it is opened through.
  const CString shown = ShownTempNames(text);
  if (std::fwrite(shown.data(), 1, shown.size(), file_) != shown.size()) {
    failed_ = TRUE;
    return 0;
  }
  written_ = TRUE;
  return 1;
}

void CIsoScriptLog::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}
