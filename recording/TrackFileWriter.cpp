#include "TrackFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FilePlace.h"
#include "TempFiles.h"

bool CTrackFileWriter::Open(const std::string& path) {
  Abandon();
  // The new file is created beside the track's name, written only through this descriptor and renamed
  // over the name when whole; the kept track is the user's file and follows the umask.
  std::string work;
  fd_ = fileplace::CreateBeside(path, work, 0666);
  if (fd_ < 0) return false;
  temp_ = work;
  final_ = path;
  RecordTempFile(temp_.c_str(), 0);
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
