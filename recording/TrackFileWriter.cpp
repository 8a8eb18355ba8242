#include "TrackFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PathStrings.h"
#include "RegularFile.h"
#include "TempFiles.h"

namespace {

// The process's umask, read without changing it (other threads may be creating files).
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &mask) == 1;
    std::fclose(status);
    if (found) return mode_t(mask);
  }
  return 022;
}

}  // namespace

bool CTrackFileWriter::Open(const std::string& path) {
  Abandon();
  CString folder;
  GetPathFolder(path, folder);
  char temp[MAX_PATH] = {};
  if (!RegisterTempFile(folder.empty() ? "." : folder.c_str(), "Q9", 0, temp, 0)) return false;
  temp_ = temp;
  final_ = path;
  fd_ = OpenRegularFile(temp_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
  // The temporary file is private while it fills; the kept track is the user's file and follows the umask
  // as any saved file does.
  if (fd_ < 0 || ::fchmod(fd_, 0666 & ~CurrentUmask()) != 0) {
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
