#include "TrackFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "PathStrings.h"
#include "RegularFile.h"
#include "TempFiles.h"

bool CTrackFileWriter::Open(const std::string& path) {
  Abandon();
  CString folder;
  GetPathFolder(path, folder);
  char temp[MAX_PATH] = {};
  if (!RegisterTempFile(folder.empty() ? "." : folder.c_str(), "Q9", 0, temp, 0)) return false;
  temp_ = temp;
  final_ = path;
  fd_ = OpenRegularFile(temp_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
  if (fd_ < 0) {
    Abandon();
    return false;
  }
  return true;
}

bool CTrackFileWriter::WriteAt(uint64_t offset, const uint8_t* data, size_t bytes) {
  if (fd_ < 0) return false;
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd_, data, bytes, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    offset += uint64_t(n);
    bytes -= size_t(n);
  }
  return true;
}

bool CTrackFileWriter::Commit() {
  if (fd_ < 0) return false;
  bool ok = ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok || std::rename(temp_.c_str(), final_.c_str()) != 0) {
    Abandon();
    return false;
  }
  ForgetTempFile(temp_.c_str());
  temp_.clear();
  return true;
}

void CTrackFileWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ForgetTempFile(temp_.c_str());
  }
  temp_.clear();
}
