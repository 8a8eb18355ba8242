#include "BootImageInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "RegularFile.h"

BOOL CBootImageInfo::OpenSource(int* fd) {
  CloseSource();
  if (m_nSourceKind != 0 && !m_strSource.empty())
    fd_ = OpenRegularFile(m_strSource.c_str(), O_RDONLY,
                          m_nSourceKind == 2 ? FileKind::RegularOrBlockDevice : FileKind::Regular);
  if (fd) *fd = fd_;
  return fd_ >= 0;
}

DWORD CBootImageInfo::ReadSource(char* buffer, DWORD bytes) {
  if (fd_ < 0) return 0;
  DWORD done = 0;
  while (done < bytes) {
    ssize_t k = ::read(fd_, buffer + done, bytes - done);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return 0;
    if (k == 0) break;
    done += DWORD(k);
  }
  std::memset(buffer + done, 0, bytes - done);
  return bytes;
}

void CBootImageInfo::CloseSource() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
