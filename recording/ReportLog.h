// The append-only text log of a write: the on-the-fly source reader and the image index reader write the
// sources they could not read into it. Used by one thread at a time; it reports its own failures once
// (as a failed Open or Write) and then stays silent.
#pragma once

#include "wintypes.h"

class CReportLog {
 public:
  CReportLog() = default;
  ~CReportLog();
  CReportLog(const CReportLog&) = delete;
  CReportLog& operator=(const CReportLog&) = delete;

  // Opens the file, emptied unless append is set. 0 when it cannot be opened.
  BOOL Open(const char* path, BOOL append);
  // Appends the text as it stands. 0 when the log is not open or the write failed.
  BOOL Write(const char* text);
  // Something was written since Open.
  BOOL HasContent() const { return hasContent_; }
  void Close();
  const CString& GetPath() const { return path_; }

 private:
  int fd_ = -1;
  CString path_;
  BOOL hasContent_ = FALSE;
  BOOL failed_ = FALSE;
};
