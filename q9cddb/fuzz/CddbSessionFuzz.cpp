// libFuzzer target: the CD database session against a scripted server on 127.0.0.1. The first byte picks
// the request (bit 0 HTTP, bit 1 a submission, bit 2 through a proxy, bits 4-5 the inexact match chosen);
// the rest is what the server sends, one piece per connection, pieces separated by "\n~~\n" (each piece
// sent whole as soon as the client connects, then the server stops writing). Redirects to names go to the
// server itself, so no run asks a name server. The request ends with a result and leaves nothing behind.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "CddbEntry.h"
#include "CddbSession.h"
#include "CddbSettingsStore.h"
#include "FuzzScratch.h"
#include "net.h"

namespace {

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
  void Script(std::deque<std::string> pieces) {
    std::lock_guard guard(lock_);
    pieces_ = std::move(pieces);
  }

 private:
  void Serve() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string piece;
      {
        std::lock_guard guard(lock_);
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
      char sink[4096];
      timeval wait{0, 200000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      while (::recv(fd, sink, sizeof sink, 0) > 0) {
      }
      ::close(fd);
    }
  }
  int listener_ = -1;
  unsigned port_ = 0;
  std::mutex lock_;
  std::deque<std::string> pieces_;
};

// A redirect's host that is a name becomes the server's own address: the run stays on this machine.
std::string KeepRedirectsHome(const std::string& piece, unsigned port) {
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
  size_t at = 0;
  while (pieces.size() < 8) {
    const size_t end = script.find("\n~~\n", at);
    pieces.push_back(KeepRedirectsHome(script.substr(at, end == std::string::npos ? std::string::npos : end - at),
                                       server.Port()));
    if (end == std::string::npos) break;
    at = end + 4;
  }
  server.Script(std::move(pieces));

  CddbSettings settings = q9cddb::DefaultSettings();
  settings.protocol = (mode & 1) ? CDDB_PROTOCOL_HTTP : CDDB_PROTOCOL_CDDBP;
  settings.flags = (mode & 4) ? CDDB_FLAG_PROXY : 0;
  q9cddb::CopyField(settings.server, (mode & 4) ? "192.0.2.1" : "127.0.0.1");
  q9cddb::CopyField(settings.proxy, "127.0.0.1");
  q9cddb::CopyField(settings.path, "/~cddb/cddb.cgi");
  settings.port = settings.proxyPort = server.Port();
  settings.timeout = 1;  // 100 ms a line: a piece cut short ends the request soon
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
  if (request.found > request.count || disc.tracks > q9cddb::kMaxTracks) __builtin_trap();
  CDDB_CleanupDiscs(&disc, 1);
  return 0;
}
