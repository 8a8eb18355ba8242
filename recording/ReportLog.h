// The append-only text log: the on-the-fly source reader and the image index reader write the sources
// they could not read into it. The file is made by the first write, which puts the header line first;
// Close adds the footer line. A log that is never written leaves no file. Used by one thread at a time;
// it shows its own failure once (opening or writing) and then stays silent.
#pragma once

#include "wintypes.h"

class CReportLog {
 public:
  CReportLog() = default;
  ~CReportLog();
  CReportLog(const CReportLog&) = delete;
  CReportLog& operator=(const CReportLog&) = delete;

  // Names the file. Without append an existing file of that name is deleted now. Nothing is created
  // until the first write.
  BOOL Open(const char* path, BOOL append);
  // Appends the text as it stands, after the header when the file is made. 0 when the log failed.
  BOOL Write(const char* text);
  // The owner wrote something since Open.
  BOOL HasContent() const { return hasContent_; }
  // Writes the footer (unless a write failed) and closes the file; a later write opens it again.
  void Close();
  // The file is deleted when the log is destroyed.
  void SetDeleteOnClose(BOOL remove) { deleteOnClose_ = remove; }
  const CString& GetPath() const { return path_; }

 private:
  BOOL OpenFile();
  BOOL WriteRaw(const CString& text);
  void Fail(UINT textId, int error);

  int fd_ = -1;
  CString path_;
  BOOL append_ = FALSE;
  BOOL written_ = FALSE;
  BOOL hasContent_ = FALSE;
  BOOL failed_ = FALSE;
  BOOL deleteOnClose_ = FALSE;
};
