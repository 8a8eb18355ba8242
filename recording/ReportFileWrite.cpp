#include "ReportFileWrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FilePlace.h"
#include "TempFiles.h"

bool WriteReportFile(const CString& path, const CString& text, CString* failure) {
  std::string temp;
  const int fd = fileplace::CreateBeside(path, temp);
  if (fd < 0) {
    if (failure) *failure = std::strerror(errno);
    return false;
  }
  RecordTempFile(temp.c_str(), 0);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const int error = done == text.size() ? (fsync(fd) == 0 ? 0 : errno) : errno ? errno : EIO;
  close(fd);
  if (error != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    if (failure) *failure = std::strerror(error ? error : errno);
    unlink(temp.c_str());
    ForgetTempFile(temp.c_str());
    return false;
  }
  ForgetTempFile(temp.c_str());
  return true;
}
