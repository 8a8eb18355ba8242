/*
 * Creates the registered temporary file for the autorun text, and rewrites one through a work file
 * that is listed as temporary until it is committed or given up.
 */
#include "AutorunTempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "OutputFile.h"
#include "TempFiles.h"

CString NewAutorunTempFile() {
  CString name;
  if (!RegisterTempFile(GetTempPath().c_str(), "ARI", 0, name, 0)) return CString();
  return name;
}

bool ReplaceAutorunFile(const char* path, const CString& text) {
  fileplace::OutputFile output(path, 0600);
  if (!output.Begin()) return false;
  const std::string fresh = output.WorkPath();
  RecordTempFile(fresh.c_str(), 0);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(output.Descriptor(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // Empty text skips the loop and commits an empty file; a failed or zero-length write leaves done
  // short, so Commit is not called.
  const bool ok = done == text.size() && output.Commit();
  ForgetTempFile(fresh.c_str());
  return ok;
}
