/*
 * Carries a line-based text exchange over one non-blocking TCP socket, waiting in short polls so
 * that deadlines and the cancel flag are noticed. Connect must succeed before Send or ReadLine can
 * do anything useful. Received bytes gather in pending_, from which ReadLine cuts one line per
 * call. Failures come back as a Result, with an errno value in error_ for most of them.
 */
#include "LineConnection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <chrono>

namespace q9cddb {

namespace {
// The longest single poll: setting the cancel flag does not wake poll, so the loops must come back
// to look at it.
constexpr int kPollStepMs = 200;

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : int(left);
}
}  // namespace

// Drops any earlier connection first. All addresses of the host share one deadline, which starts
// after the name is resolved. An attempt that is refused or runs out of time leaves the result at
// Refused, and error_ tells the two apart.
LineConnection::Result LineConnection::Connect(const std::string& host, unsigned port, int timeoutMs,
                                               const std::atomic<bool>& cancel) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port & 0xFFFF);
  if (host.empty() || ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
    error_ = EHOSTUNREACH;
    return Result::NameNotFound;
  }
  Result result = Result::Refused;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (addrinfo* a = list; a && fd_ < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error_ = errno;
      result = Result::SocketError;
      continue;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      error_ = errno;
      ::close(fd);
      continue;
    }
    bool connected = false;
    while (!cancel.load()) {
      int left = RemainingMs(deadline);
      pollfd p{fd, POLLOUT, 0};
      int n = ::poll(&p, 1, left < kPollStepMs ? left : kPollStepMs);
      // Writable means only that the attempt has ended, in success or failure; SO_ERROR tells
      // which.
      if (n > 0) {
        int soError = 0;
        socklen_t len = sizeof(soError);
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        error_ = soError;
        connected = soError == 0;
        break;
      }
      if (n < 0 && errno != EINTR) {
        error_ = errno;
        break;
      }
      if (left == 0) {
        error_ = ETIMEDOUT;
        break;
      }
    }
    // Checked even after a successful connect, so a cancelled call never leaves a socket open.
    if (cancel.load()) {
      ::close(fd);
      result = Result::Cancelled;
      break;
    }
    if (connected) {
      fd_ = fd;
      result = Result::Ok;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(list);
  return result;
}

LineConnection::Result LineConnection::Send(const std::string& bytes) {
  if (fd_ < 0) {
    error_ = ENOTCONN;
    return Result::SocketError;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, so done marks where to go on. MSG_NOSIGNAL turns a
    // closed peer into an EPIPE error instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, kPollStepMs);
      continue;
    }
    error_ = n < 0 ? errno : EPIPE;
    return Result::SocketError;
  }
  return Result::Ok;
}

LineConnection::Result LineConnection::ReadLine(std::string& line, int timeoutMs,
                                                const std::atomic<bool>& cancel) {
  line.clear();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool closed = false;
  for (;;) {
    // One recv can bring several lines, so the buffer is searched before anything else, cancel and
    // deadline included. With "210 OK\r\nDISC" pending, the call returns "210 OK\r" and keeps
    // "DISC" for the next one.
    size_t feed = pending_.find('\n');
    if (feed != std::string::npos) {
      if (feed > kMaxReplyLine) return Result::TooLong;
      line.assign(pending_, 0, feed);
      pending_.erase(0, feed + 1);
      return Result::Ok;
    }
    // Bounds the memory a peer can fill without sending a line feed. The text stays in pending_,
    // so later calls give TooLong again until Close.
    if (pending_.size() > kMaxReplyLine) return Result::TooLong;
    if (cancel.load()) return Result::Cancelled;
    if (closed || fd_ < 0) {
      error_ = ECONNRESET;
      return Result::TimedOut;
    }
    int left = RemainingMs(deadline);
    if (left == 0) {
      error_ = ETIMEDOUT;
      return Result::TimedOut;
    }
    pollfd p{fd_, POLLIN, 0};
    int n = ::poll(&p, 1, left < kPollStepMs ? left : kPollStepMs);
    if (n < 0 && errno != EINTR) {
      error_ = errno;
      return Result::SocketError;
    }
    // A poll step that ran out or was interrupted goes round again to recheck cancel and deadline.
    if (n <= 0) continue;
    char buffer[4096];
    ssize_t got = ::recv(fd_, buffer, sizeof(buffer), 0);
    if (got > 0) {
      pending_.append(buffer, size_t(got));
    } else if (got == 0 || errno == ECONNRESET) {
      closed = true;  // a reset (the peer closed with our data unread) ends the reply as a close does
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      error_ = errno;
      return Result::SocketError;
    }
  }
}

void LineConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Leftover text must not be read as the first reply of the next connection.
  pending_.clear();
}

}  // namespace q9cddb
