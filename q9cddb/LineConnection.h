// One TCP connection that sends text and reads reply lines: IPv4 or IPv6 through the resolver, a time
// limit per line, cancel noticed every 200 ms, and lines bounded in length.
#pragma once

#include <atomic>
#include <string>

namespace q9cddb {

inline constexpr size_t kMaxReplyLine = 64 * 1024;

class LineConnection {
 public:
  enum class Result { Ok, Cancelled, TimedOut, SocketError, NameNotFound, Refused, TooLong };

  LineConnection() = default;
  LineConnection(const LineConnection&) = delete;
  LineConnection& operator=(const LineConnection&) = delete;
  ~LineConnection() { Close(); }

  // Resolves host (numeric addresses first, then names) and connects to the first address that answers
  // within timeoutMs.
  Result Connect(const std::string& host, unsigned port, int timeoutMs, const std::atomic<bool>& cancel);
  Result Send(const std::string& bytes);
  // One line up to its line feed (the feed removed, a carriage return kept). A closed connection before
  // the line feed counts as a line that never came.
  Result ReadLine(std::string& line, int timeoutMs, const std::atomic<bool>& cancel);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // errno of the last failure.
  int LastError() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string pending_;
};

}  // namespace q9cddb
