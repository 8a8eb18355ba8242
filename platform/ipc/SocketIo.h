// Bounded reads and writes on non-blocking sockets (internal to the ipc layer).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace ipc::detail {

using Clock = std::chrono::steady_clock;

// Reads exactly `size` bytes before the deadline; false on end of stream, error or timeout.
bool ReadFull(int fd, void* buffer, size_t size, Clock::time_point deadline);
// Writes all bytes before the deadline (never raises SIGPIPE).
bool WriteFull(int fd, const std::string& bytes, Clock::time_point deadline);
// True when the other end of a connected Unix socket runs as this process's user.
bool PeerIsSameUser(int fd);
// Connects a non-blocking Unix stream socket to `path`, retrying while the server's queue is full.
// Returns the socket or -1.
int ConnectUnix(const std::string& path, Clock::time_point deadline);

}  // namespace ipc::detail
