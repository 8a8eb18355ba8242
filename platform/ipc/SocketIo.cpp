/*
 * Moves whole buffers over Unix stream sockets and opens client connections against absolute
 * deadlines. Reads and writes try the socket first and wait in poll only when it would block, so
 * one deadline can span several calls. This relies on non-blocking descriptors, which ConnectUnix
 * creates itself.
 */
#include "SocketIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ipc::detail {

namespace {

// Waits until fd is ready for `events`; false on timeout or error.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // With 0 ms left poll still checks once without waiting; a negative timeout would make it wait
    // forever.
    if (left < 0) return false;
    pollfd p{fd, events, 0};
    int rc = poll(&p, 1, static_cast<int>(left));
    if (rc > 0) return true;  // errors and hang-ups show in the following read or write
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool ReadFull(int fd, void* buffer, size_t size, Clock::time_point deadline) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  // A size of 0 succeeds without touching the socket, so an empty name or text needs no special
  // case.
  while (done < size) {
    ssize_t n = recv(fd, out + done, size - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitReady(fd, POLLIN, deadline)) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool WriteFull(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end the
    // process.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitReady(fd, POLLOUT, deadline)) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
  return cred.uid == getuid();
}

SocketAddress::SocketAddress(const std::string& path) {
  address_.sun_family = AF_UNIX;
  if (path.empty()) return;
  std::string named = path;
  // The path and its closing NUL must fit sun_path. A longer path is reached through a descriptor
  // of its folder: descriptor 7 and "a.sock" give "/proc/self/fd/7/a.sock".
  if (path.size() >= sizeof address_.sun_path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return;
    folderFd_ = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd_ < 0) return;
    struct stat st {};
    // The folder must be the user's own and closed to group and others, otherwise the address
    // stays invalid.
    if (fstat(folderFd_, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
      return;
    named = "/proc/self/fd/" + std::to_string(folderFd_) + path.substr(slash);
    if (named.size() >= sizeof address_.sun_path) return;
  }
  std::memcpy(address_.sun_path, named.c_str(), named.size() + 1);
  valid_ = true;
}

SocketAddress::~SocketAddress() {
  // Held until here because the /proc name resolves only while the descriptor is open.
  if (folderFd_ >= 0) close(folderFd_);
}

int ConnectUnix(const std::string& path, Clock::time_point deadline) {
  const SocketAddress address(path);
  if (!address.Valid()) return -1;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, address.Get(), address.Size()) == 0) return fd;
    // Saved first, since close may overwrite errno.
    int error = errno;
    close(fd);
    // A full queue means a live but busy server: try again until the deadline.
    if ((error != EAGAIN && error != EINTR) || Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace ipc::detail
