// Bounded reads and writes on non-blocking sockets (internal to the ipc layer).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace ipc::detail {

using Clock = std::chrono::steady_clock;

// Reads exactly `size` bytes before the deadline; false on end of stream, error or timeout.
bool ReadFull(int fd, void* buffer, size_t size, Clock::time_point deadline);
// Writes all bytes before the deadline (never raises SIGPIPE).
bool WriteFull(int fd, const std::string& bytes, Clock::time_point deadline);
// True when the other end of a connected Unix socket runs as this process's user.
bool PeerIsSameUser(int fd);
// The address of the socket file at `path`, for bind and connect. A path longer than an address holds (the
// user's folders may be deep) is named through its folder: the folder is opened, must be a folder of this
// user that no one else may enter, and the address names the file below that descriptor in /proc/self/fd for
// as long as the object keeps it open. Not valid for an empty path or a file name that no address holds.
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path);
  ~SocketAddress();
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool Valid() const { return valid_; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t Size() const { return sizeof address_; }

 private:
  sockaddr_un address_{};
  int folderFd_ = -1;
  bool valid_ = false;
};

// Connects a non-blocking Unix stream socket to `path`, retrying while the server's queue is full.
// Returns the socket or -1.
int ConnectUnix(const std::string& path, Clock::time_point deadline);

}  // namespace ipc::detail
