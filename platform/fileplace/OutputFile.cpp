#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FilePlace.h"

namespace fileplace {

OutputFile::OutputFile(std::string target, mode_t mode) : target_(std::move(target)), mode_(mode) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Begin() {
  Discard();
  fd_ = CreateBeside(target_, work_, mode_);
  if (fd_ < 0) work_.clear();
  return fd_ >= 0;
}

bool OutputFile::Commit() {
  if (work_.empty()) {
    errno = EBADF;
    return false;
  }
  bool ok = true;
  if (fd_ >= 0) {
    ok = ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
  }
  // Looked at again: something put at the name while the work file was written is not replaced either.
  ok = ok && MayReplace(target_) && ::rename(work_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    Discard();
    errno = error;
    return false;
  }
  work_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!work_.empty()) ::unlink(work_.c_str());
  work_.clear();
}

std::string OutputError(const std::string& target, int error) {
  struct stat st;
  if (error == ENOTSUP && ::lstat(target.c_str(), &st) == 0) {
    const char* kind = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISFIFO(st.st_mode)                      ? "a FIFO"
                       : S_ISSOCK(st.st_mode)                      ? "a socket"
                                                                   : nullptr;
    if (kind) return target + ": is " + kind + ", not a file; it is not replaced";
  }
  return target + ": " + std::strerror(error);
}

bool WriteOutput(const std::string& target, const std::function<bool(std::FILE*)>& body, std::string& error) {
  OutputFile out(target);
  if (!out.Begin()) {
    error = OutputError(target, errno);
    return false;
  }
  const int fd = ::dup(out.Descriptor());
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file) {
    if (fd >= 0) ::close(fd);
    error = OutputError(target, errno);
    return false;
  }
  bool ok = body(file);
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    if (error.empty()) error = target + ": cannot be written";
    return false;
  }
  if (out.Commit()) return true;
  error = OutputError(target, errno);
  return false;
}

}  // namespace fileplace
