// The report log of a script load: a text file that collects the errors of single lines. Nothing is
// written to the file until the first text; the file is deleted with the object unless it is kept.
#pragma once

#include <cstdio>

#include "wintypes.h"

class CIsoScriptLog {
 public:
  explicit CIsoScriptLog(const CString& path) : path_(path) {}
  ~CIsoScriptLog();
  CIsoScriptLog(const CIsoScriptLog&) = delete;
  CIsoScriptLog& operator=(const CIsoScriptLog&) = delete;

  // Appends the text; 0 when the file cannot be written (further writes are then dropped).
  BOOL Write(const char* text);
  void Close();
  BOOL HasContent() const { return written_; }
  const CString& GetPath() const { return path_; }
  void SetDeleteOnDestruction(BOOL remove) { delete_ = remove; }

 private:
  CString path_;
  std::FILE* file_ = nullptr;
  BOOL written_ = FALSE;
  BOOL failed_ = FALSE;
  BOOL delete_ = FALSE;
};
