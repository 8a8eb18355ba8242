/*
 * Plays a CDDB server on a loopback port the kernel picks, so that a client can be run against
 * known replies and chosen faults. Serve accepts connections on one thread and hands each to a
 * thread of its own, which speaks line-based cddbp or answers one HTTP request; both take their
 * ordinary replies from Answer. Lines read from a client pass through ReadLine into received_,
 * where a test can look them up. lock_ guards entries_ and received_ alone; the public settings
 * are read without it, so set them before a client connects.
 */
#include "FakeCddbServer.h"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

namespace {

// Runs of blanks count as one separator, and blank text gives an empty list, which Answer checks
// for before it looks at the first word.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Turns '+' into a blank and %XX into one byte: "cddb+read%20rock" becomes "cddb read rock". A '%'
// with fewer than two characters after it is copied as it stands.
std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for a negative char, which bytes above 127 are where
  // char is signed.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The address names no port, so the kernel assigns a free one and getsockname reports it. When a
// step fails, fd_ is -1 and no thread runs; Listening then returns false.
FakeCddbServer::FakeCddbServer(Mode mode, bool ipv6) : mode_(mode) {
  fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool bound;
  if (ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  sockaddr_storage s{};
  socklen_t len = sizeof s;
  if (!bound || ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&s), &len) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&s)->sin6_port : reinterpret_cast<sockaddr_in*>(&s)->sin_port);
  // Started last, because Serve and the connection threads use fd_ and port_ without a lock.
  acceptor_ = std::thread([this] { Serve(); });
}

// The order matters: the acceptor is the one thread that appends to threads_, so it has to be
// joined before the list is walked, and fd_ is closed once nothing polls it.
FakeCddbServer::~FakeCddbServer() {
  stop_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  if (fd_ >= 0) ::close(fd_);
}

void FakeCddbServer::AddEntry(const Entry& entry) {
  std::lock_guard guard(lock_);
  entries_.push_back(entry);
}

std::vector<std::string> FakeCddbServer::Received() {
  std::lock_guard guard(lock_);
  return received_;
}

std::vector<std::string> FakeCddbServer::ReceivedThrough(const std::string& line) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // Received takes the lock just for the copy, so connection threads can go on recording between
    // two looks.
    std::vector<std::string> lines = Received();
    if (std::find(lines.begin(), lines.end(), line) != lines.end() || std::chrono::steady_clock::now() > until)
      return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void FakeCddbServer::Record(const std::string& line) {
  std::lock_guard guard(lock_);
  received_.push_back(line);
}

void FakeCddbServer::Serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms timeout lets the loop see stop_ when no client comes.
    if (::poll(&p, 1, 50) <= 0) continue;
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++connections_;
    threads_.emplace_back([this, client] {
      if (mode_ == Mode::Cddbp)
        ServeCddbp(client);
      else
        ServeHttp(client);
      ::close(client);
    });
  }
}

// Takes the next line from buffer, receiving more only when it holds no complete one. The caller
// keeps buffer for the whole connection, since one recv may bring several lines or part of one.
// Returns false on stop, error or close, and a tail without a line feed is then neither returned
// nor recorded.
bool FakeCddbServer::ReadLine(int fd, std::string& buffer, std::string& line) {
  for (;;) {
    size_t feed = buffer.find('\n');
    if (feed != std::string::npos) {
      line = buffer.substr(0, feed);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffer.erase(0, feed + 1);
      Record(line);
      return true;
    }
    if (stop_) return false;
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, 50);
    if (n <= 0) continue;
    char chunk[4096];
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, size_t(got));
  }
}

void FakeCddbServer::SendLines(int fd, const std::vector<std::string>& lines) {
  if (slowLines) {
    for (const std::string& l : lines) {
      const std::string line = l + "\r\n";
      // For the terminator ".\r\n" half is 1, so the dot arrives alone and its line end 40 ms
      // later; an empty line is split between CR and LF.
      const size_t half = line.size() / 2;
      ::send(fd, line.data(), half, MSG_NOSIGNAL);
      ::usleep(40000);
      ::send(fd, line.data() + half, line.size() - half, MSG_NOSIGNAL);
    }
    return;
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
}

// Builds the reply lines for one command without their line ends. Verbs and disc ids are compared
// in lower case, so an entry must be stored with a lower-case discId to be found. Apart from an
// accepted "write", the caller does the sending.
std::vector<std::string> FakeCddbServer::Answer(const std::string& command, bool http, int fd) {
  const std::vector<std::string> w = Words(command);
  if (w.empty()) return {"500 Unrecognized command."};
  const std::string verb = Lower(w[0]);
  if (verb == "cddb" && w.size() >= 2) {
    const std::string sub = Lower(w[1]);
    if (sub == "hello") return {"200 Hello and welcome " + (w.size() > 3 ? w[2] + "@" + w[3] : "") + "."};
    if (sub == "query" && w.size() >= 4) {
      std::vector<Entry> matches;
      {
        std::lock_guard guard(lock_);
        // Copies the matches under the lock; their number picks the reply: none 202, one a single
        // 200 line, more a 211 list closed by a dot.
        for (const Entry& e : entries_)
          if (e.discId == Lower(w[2])) matches.push_back(e);
      }
      if (matches.empty()) return {"202 No match for disc ID " + w[2] + "."};
      if (matches.size() == 1)
        return {"200 " + matches[0].category + " " + matches[0].discId + " " + matches[0].title};
      std::vector<std::string> out{"211 Found inexact matches, list follows (until terminating `.')"};
      for (const Entry& e : matches) out.push_back(e.category + " " + e.discId + " " + e.title);
      out.push_back(".");
      return out;
    }
    if (sub == "read" && w.size() >= 4) {
      std::lock_guard guard(lock_);
      for (const Entry& e : entries_) {
        if (e.category == w[2] && e.discId == Lower(w[3])) {
          std::vector<std::string> out{"210 " + e.category + " " + e.discId + " CD database entry follows (until terminating `.')"};
          std::istringstream in(e.text);
          std::string line;
          while (std::getline(in, line)) out.push_back(line);
          out.push_back(".");
          return out;
        }
      }
      return {"401 " + w[2] + " " + w[3] + " No such CD entry in database."};
    }
    if (sub == "write" && w.size() >= 4) {
      if (http) return {"500 Command unimplemented."};
      // A writeReply that does not begin with 320 refuses the entry, so it is the whole answer and
      // no entry is read.
      if (writeReply.compare(0, 3, "320") != 0) return {writeReply};
      SendLines(fd, {writeReply});
      // A marker for ServeCddbp, never sent to the client. ServeCddbp compares against the same
      // literal, so the two must change together.
      return {"\x01entry"};  // the caller reads the entry
    }
    return {"500 Unrecognized command."};
  }
  if (verb == "proto") {
    if (!protoReply.empty()) return {protoReply};
    if (w.size() == 1) return {"200 CDDB protocol level: current 1, supported 6"};
    return {"201 OK, CDDB protocol level now: " + w[1]};
  }
  if (verb == "sites") {
    std::vector<std::string> out{"210 OK, site information follows (until terminating `.')"};
    out.insert(out.end(), sites.begin(), sites.end());
    out.push_back(".");
    return out;
  }
  if (verb == "quit") return {"230 Closing connection.  Goodbye."};
  return {"500 Unrecognized command."};
}

void FakeCddbServer::ServeCddbp(int fd) {
  if (silent) {
    while (!stop_) ::usleep(20000);
    return;
  }
  SendLines(fd, {banner});
  std::string buffer, line;
  while (ReadLine(fd, buffer, line)) {
    // The fault waits for a query, so the greeting and earlier commands still get normal replies.
    // The 11 bytes sent have no line end, which leaves the client in the middle of a line.
    if ((stopMidLine || resetMidLine) && Lower(line).rfind("cddb query", 0) == 0) {
      ::send(fd, "200 rock 12", 11, MSG_NOSIGNAL);
      if (resetMidLine) {
        const linger reset{1, 0};  // the close that follows sends a reset
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      return;
    }
    if (overlongLine && Lower(line).rfind("cddb query", 0) == 0) {
      // 204800 bytes without a line end, then the close.
      std::string huge(200 * 1024, 'x');
      ::send(fd, huge.data(), huge.size(), MSG_NOSIGNAL);
      return;
    }
    std::vector<std::string> reply = Answer(line, false, fd);
    if (!reply.empty() && reply[0] == "\x01entry") {
      std::string entryLine;
      bool whole = false;
      // Entry lines share buffer with the commands, because the client may send both together.
      // They are recorded too, the closing dot included.
      while (ReadLine(fd, buffer, entryLine))
        if (entryLine == ".") {
          whole = true;
          break;
        }
      if (!whole) return;
      SendLines(fd, {entryReply});
      continue;
    }
    SendLines(fd, reply);
    if (Lower(line) == "quit") return;
  }
}

// Answers a single request and returns, upon which Serve's thread closes the connection; that
// close marks the end of the body, as no length is sent. The checks run in order: proxy rules,
// endless header, redirect, then the command.
void FakeCddbServer::ServeHttp(int fd) {
  std::string buffer, requestLine, line;
  if (!ReadLine(fd, buffer, requestLine)) return;
  std::string authorization;
  for (;;) {
    if (!ReadLine(fd, buffer, line)) return;  // the request ended before its headers did
    if (line.empty()) break;
    // 20 is the length of "proxy-authorization:", so the value keeps any blank after the colon.
    if (Lower(line).rfind("proxy-authorization:", 0) == 0) authorization = line.substr(20);
  }
  const std::vector<std::string> w = Words(requestLine);
  if (w.size() < 3 || w[0] != "GET") {
    SendLines(fd, {"HTTP/1.0 400 Bad Request", ""});
    return;
  }
  std::string target = w[1];
  if (proxy) {
    if (target.rfind("http://", 0) != 0) {
      SendLines(fd, {"HTTP/1.0 400 Bad Request", ""});
      return;
    }
    if (!proxyAuthorization.empty() && authorization.find(proxyAuthorization) == std::string::npos) {
      SendLines(fd, {"HTTP/1.0 407 Proxy Authentication Required", ""});
      return;
    }
    target = target.substr(target.find('/', 7));
  }
  if (endlessHeader) {
    const std::string first = "HTTP/1.0 200 OK\r\n";
    if (::send(fd, first.data(), first.size(), MSG_NOSIGNAL) < 0) return;
    const std::string filler = "X-Filler: " + std::string(40, 'f') + "\r\n";
    // Runs until send fails because the client has gone; MSG_NOSIGNAL turns that into an error
    // return instead of a SIGPIPE that would end the test process.
    while (::send(fd, filler.data(), filler.size(), MSG_NOSIGNAL) >= 0) {
    }
    return;
  }
  if (redirects > 0) {
    --redirects;
    // The default location repeats the same target on this server, so with redirects at 2 a client
    // that follows gets two 302 replies and its answer on the third request.
    std::string location =
        redirectLocation.empty() ? "http://127.0.0.1:" + std::to_string(port_) + target : redirectLocation;
    SendLines(fd, {"HTTP/1.0 302 Found", "Location: " + location, ""});
    return;
  }
  std::string cmd;
  size_t q = target.find('?');
  std::string query = q == std::string::npos ? "" : target.substr(q + 1);
  std::istringstream parts(query);
  std::string part;
  while (std::getline(parts, part, '&'))
    if (part.rfind("cmd=", 0) == 0) cmd = UrlDecode(part.substr(4));
  // Recorded decoded, so a test can wait for "cmd: cddb query ..." without knowing how the client
  // escaped it.
  Record("cmd: " + cmd);
  if (stopMidLine) {
    // The empty string ends the headers, so the break falls inside the body.
    SendLines(fd, {"HTTP/1.0 200 OK", "Content-Type: text/plain", ""});
    ::send(fd, "200 rock 12", 11, MSG_NOSIGNAL);
    return;
  }
  std::vector<std::string> reply{"HTTP/1.0 200 OK", "Content-Type: text/plain", ""};
  std::vector<std::string> body = Answer(cmd, true, fd);
  reply.insert(reply.end(), body.begin(), body.end());
  SendLines(fd, reply);
}
