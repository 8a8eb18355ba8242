// libFuzzer target: the CD database session against a scripted server on 127.0.0.1. The first byte picks
// the request (bit 0 HTTP, bit 1 a submission, bit 2 through a proxy, bits 4-5 the inexact match chosen);
// the rest is what the server sends, one piece per connection, pieces separated by "\n~~\n" (each piece
// sent whole as soon as the client connects, then the server stops writing). Redirects to names go to the
// server itself, so no run asks a name server. The request ends with a result and leaves nothing behind, and
// every byte the client sends is one of its own request lines: no control byte but the line's CR LF, no
// command or header the client does not make (a server's bytes reaching a request line trap).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CddbEntry.h"
#include "CddbSession.h"
#include "CddbSettingsStore.h"
#include "FuzzScratch.h"
#include "net.h"

namespace {

bool IsHex8(const std::string& word) {
  if (word.size() != 8) return false;
  for (char c : word)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsNumber(const std::string& word) {
  if (word.empty() || word.size() > 10) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<std::string> Words(const std::string& line, char blank) {
  std::vector<std::string> words;
  size_t at = 0;
  for (;;) {
    const size_t end = line.find(blank, at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return words;
    at = end + 1;
  }
}

// One of the commands the client makes, its words separated by blank; the arguments it takes from a
// server's reply (a category and a disc id) are checked as the client must have checked them.
bool IsOwnCommand(const std::string& line, char blank, const CddbSettings& s) {
  const std::vector<std::string> w = Words(line, blank);
  if (w.size() == 1) return w[0] == "quit" || w[0] == "sites";
  if (w.size() == 2) return w[0] == "proto" && w[1] == "3";
  if (w[0] != "cddb") return false;
  if (w[1] == "hello")
    return w.size() == 6 && w[2] == "user" && w[3] == "host" && w[4] == s.clientName && w[5] == s.clientVersion;
  if (w[1] == "read" || w[1] == "write") return w.size() == 4 && q9cddb::IsKnownCategory(w[2]) && IsHex8(w[3]);
  if (w[1] != "query" || w.size() < 5 || !IsHex8(w[2]) || !IsNumber(w[3])) return false;
  if (w.size() != 5 + std::stoul(w[3])) return false;
  for (size_t i = 4; i < w.size(); ++i)
    if (!IsNumber(w[i])) return false;
  return true;
}

// What the client may send: its settings and the targets the script's redirects name.
struct Expected {
  CddbSettings settings{};
  std::set<std::string> redirects;
};

// A request target: a single word of visible characters, either one a redirect named or the client's own
// making (the path, the command and the greeting).
bool IsOwnTarget(const std::string& target, const Expected& e) {
  const CddbSettings& s = e.settings;
  for (char c : target)
    if (c <= ' ' || c > '~') return false;
  if (e.redirects.count(target)) return true;
  const std::string head = std::string(s.path) + "?cmd=";
  const std::string tail = std::string("&hello=user+host+") + s.clientName + "+" + s.clientVersion + "&proto=3";
  if (target.size() < head.size() + tail.size() || target.compare(0, head.size(), head) != 0 ||
      target.compare(target.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  return IsOwnCommand(target.substr(head.size(), target.size() - head.size() - tail.size()), '+', s);
}

bool IsOwnRequestLine(const std::string& line, bool proxy, const Expected& e) {
  const std::string get = "GET ", version = " HTTP/1.0";
  if (line.size() < get.size() + version.size() || line.compare(0, get.size(), get) != 0 ||
      line.compare(line.size() - version.size(), version.size(), version) != 0)
    return false;
  std::string target = line.substr(get.size(), line.size() - get.size() - version.size());
  if (proxy) {
    if (target.compare(0, 7, "http://") != 0) return false;
    const size_t slash = target.find('/', 7);
    if (slash == std::string::npos) return false;
    for (size_t i = 7; i < slash; ++i)
      if (!std::isalnum(static_cast<unsigned char>(target[i])) && !std::strchr(".-:[]", target[i])) return false;
    target = target.substr(slash);
  }
  return IsOwnTarget(target, e);
}

// "Host: " and the server's name, with its port where it is not 80.
bool IsOwnHostLine(const std::string& line) {
  const std::string head = "Host: ";
  if (line.compare(0, head.size(), head) != 0 || line.size() == head.size()) return false;
  for (size_t i = head.size(); i < line.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(line[i])) && !std::strchr(".-:[]", line[i])) return false;
  return true;
}

// A line of a submitted entry: a comment, "KEY=value" or the closing dot.
bool IsEntryLine(const std::string& line) {
  if (line == "." || (!line.empty() && line[0] == '#')) return true;
  size_t at = 0;
  while (at < line.size() && std::isupper(static_cast<unsigned char>(line[at]))) ++at;
  if (at == 0) return false;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  return at < line.size() && line[at] == '=';
}

// What one connection received from the client, checked line by line.
void CheckClientBytes(const std::string& bytes, const Expected& e) {
  const CddbSettings& s = e.settings;
  const bool http = s.protocol == CDDB_PROTOCOL_HTTP, proxy = (s.flags & CDDB_FLAG_PROXY) != 0;
  size_t at = 0;
  bool written = false;  // after a submission's command, the entry the client built
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return;  // cut off when the server closed: no line of its own yet
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') __builtin_trap();
    bool own = written && IsEntryLine(line);
    if (http)
      own = own || line.empty() || line.compare(0, 12, "User-Agent: ") == 0 || IsOwnHostLine(line) ||
            (proxy && line.compare(0, 27, "Proxy-Authorization: Basic ") == 0) || IsOwnRequestLine(line, proxy, e);
    else
      own = own || IsOwnCommand(line, ' ', s);
    written = written || line.find(http ? "cmd=cddb+write+" : "cddb write ") != std::string::npos;
    if (!own) __builtin_trap();
  }
}

class ScriptedServer {
 public:
  ScriptedServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      __builtin_trap();
    port_ = ntohs(a.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }
  unsigned Port() const { return port_; }
  void Script(std::deque<std::string> pieces, Expected expected) {
    std::lock_guard guard(lock_);
    pieces_ = std::move(pieces);
    expected_ = std::move(expected);
  }
  // Waits until every connection the client made has been served and checked.
  void Drain() {
    std::unique_lock guard(lock_);
    for (;;) {
      pollfd waiting{listener_, POLLIN, 0};
      if (!busy_ && ::poll(&waiting, 1, 0) == 0) return;
      idle_.wait_for(guard, std::chrono::milliseconds(20));
    }
  }

 private:
  void Serve() {
    for (;;) {
      // Busy from before the connection leaves the queue, so Drain never sees it nowhere.
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, -1) <= 0) continue;
      SetBusy(true);
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        SetBusy(false);
        continue;
      }
      std::string piece;
      Expected expected;
      {
        std::lock_guard guard(lock_);
        expected = expected_;
        if (!pieces_.empty()) {
          piece = std::move(pieces_.front());
          pieces_.pop_front();
        }
      }
      for (size_t done = 0; done < piece.size();) {
        const ssize_t n = ::send(fd, piece.data() + done, piece.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += size_t(n);
      }
      ::shutdown(fd, SHUT_WR);
      char buffer[4096];
      timeval wait{0, 200000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      std::string received;
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, size_t(n));
      ::close(fd);
      CheckClientBytes(received, expected);
      SetBusy(false);
    }
  }
  void SetBusy(bool busy) {
    {
      std::lock_guard guard(lock_);
      busy_ = busy;
    }
    idle_.notify_all();
  }
  int listener_ = -1;
  unsigned port_ = 0;
  std::mutex lock_;
  std::condition_variable idle_;
  bool busy_ = false;
  std::deque<std::string> pieces_;
  Expected expected_;
};

// A redirect's host that is a name becomes the server's own address: the run stays on this machine. The
// target each names (after its host, blanks around it trimmed) goes into targets.
std::string KeepRedirectsHome(const std::string& piece, unsigned port, std::set<std::string>& targets) {
  std::string out;
  size_t at = 0;
  while (at < piece.size()) {
    size_t end = piece.find('\n', at);
    end = end == std::string::npos ? piece.size() : end + 1;
    std::string line = piece.substr(at, end - at);
    at = end;
    const size_t scheme = line.find("://");
    if (scheme != std::string::npos && strncasecmp(line.c_str(), "Location:", 9) == 0) {
      const size_t hostStart = scheme + 3;
      const size_t hostEnd = line.find_first_of("/\r\n", hostStart);
      const std::string authority = line.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
      bool name = false;
      for (char c : authority) name = name || (std::isalpha(static_cast<unsigned char>(c)) && !std::isxdigit(static_cast<unsigned char>(c)));
      if (hostEnd != std::string::npos && line[hostEnd] == '/') {
        std::string target = line.substr(hostEnd);
        while (!target.empty() && std::isspace(static_cast<unsigned char>(target.back()))) target.pop_back();
        targets.insert(target);
      }
      if (name) line.replace(hostStart, authority.size(), "127.0.0.1:" + std::to_string(port));
    }
    out += line;
  }
  return out;
}

int32_t Quiet(const char*) { return 1; }

int g_choice = 0;
int32_t Choose(CddbDisc*, CddbCandidate**, int32_t count) { return count > 0 ? g_choice % count : -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    FuzzScratch();
    net::SetConnectedOverride(1);
    return true;
  }();
  static ScriptedServer server;
  (void)ready;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string script(reinterpret_cast<const char*>(data + 1), size - 1);
  std::deque<std::string> pieces;
  Expected expected;
  size_t at = 0;
  while (pieces.size() < 8) {
    const size_t end = script.find("\n~~\n", at);
    pieces.push_back(KeepRedirectsHome(script.substr(at, end == std::string::npos ? std::string::npos : end - at),
                                       server.Port(), expected.redirects));
    if (end == std::string::npos) break;
    at = end + 4;
  }
  CddbSettings settings = q9cddb::DefaultSettings();
  settings.protocol = (mode & 1) ? CDDB_PROTOCOL_HTTP : CDDB_PROTOCOL_CDDBP;
  settings.flags = (mode & 4) ? CDDB_FLAG_PROXY : 0;
  q9cddb::CopyField(settings.server, (mode & 4) ? "192.0.2.1" : "127.0.0.1");
  q9cddb::CopyField(settings.proxy, "127.0.0.1");
  q9cddb::CopyField(settings.path, "/~cddb/cddb.cgi");
  settings.port = settings.proxyPort = server.Port();
  settings.timeout = 1;  // 100 ms a line: a piece cut short ends the request soon
  expected.settings = settings;
  server.Script(std::move(pieces), std::move(expected));
  CddbDisc disc{};
  disc.size = sizeof disc;
  disc.tracks = 2;
  disc.offsets[0] = 150;
  disc.offsets[1] = 20150;
  disc.offsets[2] = 40150;
  const bool submit = (mode & 2) != 0;
  if (submit) {
    q9cddb::AppendText(&disc.artist, "Artist");
    q9cddb::AppendText(&disc.title, "Title");
    q9cddb::AppendText(&disc.category, "rock");
  }
  g_choice = (mode >> 4) & 3;
  CddbRequest request{};
  request.settings = &settings;
  request.discs = &disc;
  request.count = 1;
  request.status = Quiet;
  request.choice = Choose;
  request.result = CDDB_RESULT_RUNNING;
  std::atomic<bool> cancel{false};
  {
    q9cddb::CCddbSession session(&settings, &request, cancel);
    if (submit)
      session.RunSubmit();
    else
      session.Run();
  }
  server.Drain();  // what the client sent is checked before the next input runs
  if (request.found > request.count || disc.tracks > q9cddb::kMaxTracks) __builtin_trap();
  CDDB_CleanupDiscs(&disc, 1);
  return 0;
}
