#include "TrackFileWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "TempFiles.h"

bool CTrackFileWriter::Open(const std::string& path) {
  Abandon();
  // The new file is created beside the track's name, written only through this descriptor and renamed
  // over the name when whole; the kept track is the user's file and follows the umask.
  auto output = std::make_unique<fileplace::OutputFile>(path, 0666);
  if (!output->Begin()) return false;
  output_ = std::move(output);
  fd_ = output_->Descriptor();
  temp_ = output_->WorkPath();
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
  if (fd_ < 0 || !output_) return false;
  const bool ok = output_->Commit();
  const int error = errno;
  fd_ = -1;
  Abandon();
  errno = error;
  return ok;
}

void CTrackFileWriter::Abandon() {
  fd_ = -1;
  output_.reset();
  if (!temp_.empty()) ForgetTempFile(temp_.c_str());
  temp_.clear();
}
