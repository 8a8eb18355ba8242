/*
 * Writes a report into OutputFile's working file and commits it only after the last byte went out;
 * otherwise the work is discarded and the error's text is handed back. The working file stays
 * noted through RecordTempFile from before the first write until after the commit or discard.
 */
#include "ReportFileWrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AppMessages.h"
#include "OutputFile.h"
#include "TempFiles.h"

bool WriteReportFile(const CString& path, const CString& text, CString* failure) {
  fileplace::OutputFile output(path);
  if (!output.Begin()) {
    if (failure) *failure = GetOutputErrorText(errno);
    return false;
  }
  const int fd = output.Descriptor();
  RecordTempFile(output.WorkPath().c_str(), 0);
  const std::string work = output.WorkPath();
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const int error = done == text.size() ? 0 : errno ? errno : EIO;
  const bool ok = error == 0 && output.Commit();
  if (!ok) {
    // Taken before Discard, which may change errno.
    const int why = error ? error : errno;
    output.Discard();
    if (failure) *failure = GetOutputErrorText(why);
  }
  ForgetTempFile(work.c_str());
  return ok;
}
