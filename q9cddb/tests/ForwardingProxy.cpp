/*
 * Forwards HTTP requests to the server their absolute URL names and keeps each request line for
 * the test to inspect. A single thread runs Serve, which passes one client at a time to Forward
 * and closes it afterwards, so a second client waits in the listen queue until the first reply is
 * complete. requests_ is shared with the test's thread and guarded by lock_.
 */
#include "ForwardingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One line of the request, CR LF removed; false when the connection ends first.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c;
  // Reading one byte at a time leaves whatever follows the line in the socket, so no buffer has to
  // be carried between calls.
  while (::recv(fd, &c, 1, 0) == 1) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += c;
  }
  return false;
}

// send may take only part of the bytes, hence the loop. A failure ends it silently.
void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

int ConnectLoopback(const std::string& host, unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  // inet_pton takes dotted IPv4 only, so a name such as "localhost" gives -1 and the client gets a
  // 502.
  if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ForwardingProxy::ForwardingProxy() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { Serve(); });
}

// Joining waits for a request in progress, and fd_ stays open until Serve has stopped polling it.
ForwardingProxy::~ForwardingProxy() {
  stop_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> ForwardingProxy::Requests() {
  std::lock_guard guard(lock_);
  return requests_;
}

void ForwardingProxy::Serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Forward(client);
    ::close(client);
  }
}

void ForwardingProxy::Forward(int client) {
  std::string requestLine, line, headers;
  if (!ReadLine(client, requestLine)) return;
  {
    std::lock_guard guard(lock_);
    requests_.push_back(requestLine);
  }
  while (ReadLine(client, line) && !line.empty()) headers += line + "\r\n";
  // "GET http://host[:port]/path HTTP/1.0"
  const size_t urlStart = requestLine.find(' ');
  const size_t urlEnd = requestLine.rfind(' ');
  // With a single blank, find and rfind meet at the same place; url is then empty and the request
  // is answered 400.
  const bool twoBlanks = urlStart != std::string::npos && urlEnd > urlStart;
  const std::string url = twoBlanks ? requestLine.substr(urlStart + 1, urlEnd - urlStart - 1) : "";
  const size_t slash = url.rfind("http://", 0) == 0 ? url.find('/', 7) : std::string::npos;
  if (slash == std::string::npos) {
    SendAll(client, "HTTP/1.0 400 Bad Request\r\n\r\n");
    return;
  }
  const std::string authority = url.substr(7, slash - 7);
  const size_t colon = authority.find(':');
  const unsigned port = colon == std::string::npos ? 80u : unsigned(std::stoul(authority.substr(colon + 1)));
  const int server = ConnectLoopback(authority.substr(0, colon), port);
  if (server < 0) {
    SendAll(client, "HTTP/1.0 502 Bad Gateway\r\n\r\n");
    return;
  }
  SendAll(server, requestLine.substr(0, urlStart + 1) + url.substr(slash) + requestLine.substr(urlEnd) + "\r\n" +
                      headers + "\r\n");
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(server, buffer, sizeof buffer, 0)) > 0) SendAll(client, std::string(buffer, size_t(n)));
  ::close(server);
}
