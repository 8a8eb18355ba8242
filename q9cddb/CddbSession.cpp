#include "CddbSession.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

#include "Base64.h"
#include "CddbHooks.h"
#include "CddbSettingsStore.h"
#include "CddbStringHelpers.h"
#include "CddbStrings.h"
#include "net.h"

namespace q9cddb {

namespace {

std::string WithoutCr(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

std::string PlusForBlanks(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '+';
  return text;
}

// "host", "host:port" or "[v6]:port" into host and port (port unchanged when none is given).
bool SplitHostPort(const std::string& authority, std::string& host, unsigned& port) {
  std::string rest;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
  } else {
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) rest = authority.substr(colon);
  }
  if (host.empty()) return false;
  if (rest.empty()) return true;
  if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
  unsigned value = 0;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    value = value * 10 + unsigned(rest[i] - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = value;
  return true;
}

// The host is this machine: "localhost" (and names below it), or a name or address that resolves to a
// loopback or unspecified address.
bool IsLoopbackHost(const std::string& host) {
  const std::string lower = Lower(host);
  const std::string suffix = ".localhost";
  if (lower == "localhost" ||
      (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0))
    return true;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return false;
  bool loopback = false;
  for (const addrinfo* a = list; a && !loopback; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      const uint32_t v4 = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      loopback = (v4 >> 24) == 127 || v4 == 0;
    } else if (a->ai_family == AF_INET6) {
      const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
      const uint32_t mapped = uint32_t(v6.s6_addr[12]) << 24 | uint32_t(v6.s6_addr[13]) << 16 |
                              uint32_t(v6.s6_addr[14]) << 8 | v6.s6_addr[15];
      loopback = IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6) ||
                 (IN6_IS_ADDR_V4MAPPED(&v6) && ((mapped >> 24) == 127 || mapped == 0));
    }
  }
  ::freeaddrinfo(list);
  return loopback;
}

bool IsEmptyHeaderLine(const std::string& line) {
  return line.empty() || line[0] == '\0' || line[0] == '\n' || line[0] == '\r';
}

}  // namespace

CCddbSession::CCddbSession(CddbSettings* settings, CddbRequest* request, const std::atomic<bool>& cancel)
    : settings_(settings), request_(request), cancel_(cancel) {}

CCddbSession::~CCddbSession() { connection_.Close(); }

BOOL CCddbSession::SetResult(int code) {
  lastError_ = connection_.LastError();
  if (request_)
    request_->result = code;
  else
    result_ = code;
  return code == CDDB_RESULT_DONE;
}

int CCddbSession::LineTimeoutMs() const { return int(settings_->timeout > 100000 ? 100000 : settings_->timeout) * 100; }

bool CCddbSession::TakeLineResult(LineConnection::Result result) {
  switch (result) {
    case LineConnection::Result::Ok:
      return true;
    case LineConnection::Result::Cancelled:
      SetResult(CDDB_RESULT_CANCELLED);
      break;
    case LineConnection::Result::TimedOut:
      SetResult(CDDB_RESULT_TIMEOUT);
      break;
    case LineConnection::Result::TooLong:
      ReportStatus(kIdLineTooLong);
      SetResult(CDDB_RESULT_REFUSED);
      break;
    default:
      SetResult(CDDB_RESULT_SOCKET_ERROR);
      break;
  }
  return false;
}

BOOL CCddbSession::Open(const char* server) {
  const bool http = settings_->protocol == CDDB_PROTOCOL_HTTP;
  if (http && connected_) {
    connection_.Close();
    connected_ = false;
  }
  if (connected_) return TRUE;
  const bool proxy = (settings_->flags & CDDB_FLAG_PROXY) != 0;
  std::string host;
  unsigned port;
  if (proxy) {
    host = settings_->proxy;
    port = settings_->proxyPort & 0xFFFF;
  } else {
    host = server ? server : (server_.empty() ? std::string(settings_->server) : server_);
    port = (port_ ? port_ : settings_->port) & 0xFFFF;
  }
  ReportStatus(http ? kIdOpeningHttp : kIdOpeningCddb);
  LineConnection::Result result = connection_.Connect(host, port, LineTimeoutMs(), cancel_);
  switch (result) {
    case LineConnection::Result::Ok:
      break;
    case LineConnection::Result::NameNotFound:
      ReportStatus(proxy ? kIdProxyNotFound : kIdServerNotFound, {host});
      return SetResult(CDDB_RESULT_NAME_NOT_FOUND);
    case LineConnection::Result::Cancelled:
      return SetResult(CDDB_RESULT_CANCELLED);
    case LineConnection::Result::SocketError:
      return SetResult(CDDB_RESULT_SOCKET_ERROR);
    default:
      ReportStatus(kIdConnectFailed, {host, std::to_string(connection_.LastError())});
      return SetResult(CDDB_RESULT_REFUSED);
  }
  connected_ = true;
  ReportStatus(kIdConnected, {host});
  if (http) return TRUE;

  std::string line;
  if (!ReadLine(line)) return FALSE;
  if (!StartsWith(line, "200") && !StartsWith(line, "201")) {
    ReportStatus(kIdDenied);
    return SetResult(CDDB_RESULT_REFUSED);
  }
  std::string hello = std::string("cddb hello user host ") + settings_->clientName + " " + settings_->clientVersion;
  if (!SendAndRead(hello, line)) return FALSE;
  if (!StartsWith(line, "200") && !StartsWith(line, "201")) {
    ReportStatus(kIdDenied);
    return SetResult(CDDB_RESULT_REFUSED);
  }
  greeted_ = true;
  if (!SendAndRead("proto 3", line)) return FALSE;
  // "502" says the level already is 3.
  if (!StartsWith(line, "201") && !StartsWith(line, "502")) return SetResult(CDDB_RESULT_REFUSED);
  return TRUE;
}

BOOL CCddbSession::SendRaw(const std::string& bytes, const std::string& shown) {
  // A line break inside a line would start another request line or header of someone else's choosing.
  if (bytes.find_first_of("\r\n") != std::string::npos) {
    ReportStatusText("! " + WithoutCr(shown.substr(0, shown.find_first_of("\r\n"))));
    return SetResult(CDDB_RESULT_REFUSED);
  }
  ReportStatusText("< " + shown);
  if (connection_.Send(bytes + "\r\n") != LineConnection::Result::Ok) return SetResult(CDDB_RESULT_SOCKET_ERROR);
  return TRUE;
}

BOOL CCddbSession::SendLine(const std::string& text) { return SendRaw(text, text); }

BOOL CCddbSession::ReadLine(std::string& line) {
  if (!TakeLineResult(connection_.ReadLine(line, LineTimeoutMs(), cancel_))) return FALSE;
  ReportStatusText("> " + WithoutCr(line));
  return TRUE;
}

BOOL CCddbSession::SendAndRead(const std::string& text, std::string& reply) {
  return SendLine(text) && ReadLine(reply);
}

BOOL CCddbSession::SendText(const std::string& text) {
  std::string wire;
  wire.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') wire += '\r';
    wire += c;
  }
  ReportStatusText("< " + text);
  if (connection_.Send(wire) != LineConnection::Result::Ok) return SetResult(CDDB_RESULT_SOCKET_ERROR);
  return TRUE;
}

BOOL CCddbSession::ReadUntilDot(std::vector<std::string>& lines, size_t maxLines, size_t maxBytes) {
  lines.clear();
  size_t bytes = 0;
  for (;;) {
    std::string line;
    if (!ReadLine(line)) return FALSE;
    line = WithoutCr(line);
    if (!line.empty() && line[0] == '.') return TRUE;
    bytes += line.size() + 1;
    if (lines.size() >= maxLines || bytes > maxBytes) {
      ReportStatus(kIdLineTooLong);
      return SetResult(CDDB_RESULT_REFUSED);
    }
    lines.push_back(std::move(line));
  }
}

BOOL CCddbSession::SendProxyAuthorization() {
  // A password that is not kept (no Secret Service) is asked for when needed, as with "ask".
  if (settings_->proxyPassword[0] == '\0') {
    std::string password;
    if (!Hooks().askPassword || !Hooks().askPassword(settings_->proxyUser, settings_->proxy, password))
      return SetResult(CDDB_RESULT_CANCELLED);
    CopyField(settings_->proxyPassword, password);
  }
  const std::string credentials = std::string(settings_->proxyUser) + ":" + settings_->proxyPassword;
  // The credentials never reach a status text, plain or encoded.
  return SendRaw("Proxy-Authorization: Basic " + Base64Encode(credentials), "Proxy-Authorization: Basic");
}

BOOL CCddbSession::SendCommand(const std::string& command, std::string& reply) {
  server_.clear();
  port_ = 0;
  reply.clear();
  if (settings_->protocol != CDDB_PROTOCOL_HTTP) {
    if (!Open()) return FALSE;
    return SendAndRead(command, reply);
  }
  std::string server = settings_->server;
  std::string target = std::string(settings_->path) + "?cmd=" + PlusForBlanks(command) + "&hello=user+host+" +
                       settings_->clientName + "+" + settings_->clientVersion + "&proto=3";
  const bool proxy = (settings_->flags & CDDB_FLAG_PROXY) != 0;
  for (int redirects = 0;; ++redirects) {
    std::string authority = server.find(':') != std::string::npos ? "[" + server + "]" : server;
    if (port_) authority += ":" + std::to_string(port_);  // a redirect's port goes to the proxy too
    const std::string request =
        proxy ? "GET http://" + authority + target + " HTTP/1.0" : "GET " + target + " HTTP/1.0";
    server_ = server;
    if (!Open()) return FALSE;
    if (!SendLine(request)) return FALSE;
    if (proxy && (settings_->flags & CDDB_FLAG_PROXY_AUTH) && !SendProxyAuthorization()) return FALSE;
    if (!SendLine(std::string("User-Agent: ") + settings_->clientName + "/" + settings_->clientVersion) ||
        !SendLine("") || !SendLine(""))
      return FALSE;
    bool redirected = false;
    if (!ReadHttpReply(reply, redirected, server, target)) return FALSE;
    if (!redirected) return TRUE;
    if (redirects + 1 > kMaxRedirects) {
      ReportStatus(kIdTooManyRedirects);
      return SetResult(CDDB_RESULT_HTTP_STATUS);
    }
  }
}

BOOL CCddbSession::ReadHttpReply(std::string& reply, bool& redirected, std::string& server, std::string& target) {
  std::string line;
  if (!ReadLine(line)) return FALSE;
  if (!StartsWith(line, "HTTP/") || line.size() < 12) return SetResult(CDDB_RESULT_HTTP_STATUS);
  const std::string status = line.substr(9, 3);
  if (status == "200") {
    do {
      if (!ReadLine(line)) return FALSE;
    } while (!IsEmptyHeaderLine(line));
    return ReadLine(reply);
  }
  if (status != "302") return SetResult(CDDB_RESULT_HTTP_STATUS);
  for (;;) {
    if (!ReadLine(line)) return FALSE;
    if (IsEmptyHeaderLine(line)) return SetResult(CDDB_RESULT_HTTP_STATUS);
    if (StartsWithNoCase(line, "Location:")) break;
  }
  const std::string location = Trim(line.substr(9));
  // Only plain http:// locations with a path are followed; anything else ends the command as it is.
  if (!StartsWithNoCase(location, "http://")) return FALSE;
  const std::string rest = location.substr(7);
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return FALSE;
  std::string host;
  unsigned port = 0;
  if (!SplitHostPort(rest.substr(0, slash), host, port)) return FALSE;
  // A server elsewhere does not send the request on to this machine's own services.
  if (IsLoopbackHost(host) && !IsLoopbackHost(settings_->server)) return FALSE;
  server = host;
  target = rest.substr(slash);
  port_ = port;
  redirected = true;
  // The next request opens a connection of its own.
  connection_.Close();
  connected_ = false;
  return TRUE;
}

BOOL CCddbSession::Close() {
  if (greeted_ && connected_) {
    // A farewell the server no longer takes changes nothing: the request keeps the result it ended with.
    ReportStatusText("< quit");
    connection_.Send("quit\r\n");
  }
  greeted_ = false;
  ReportStatus(kIdClosing);
  connection_.Close();
  connected_ = false;
  return TRUE;
}

BOOL CCddbSession::RunSubmit() {
  if (request_) request_->flags |= CDDB_REQUEST_SUBMIT;
  return Run();
}

BOOL CCddbSession::Run() {
  if (!request_) return FALSE;
  SetCurrentStatusCallback(request_->status);
  request_->found = 0;
  if (!net::OpenInternetConnection()) {
    ReportStatus(kIdDialupFailed);
    SetResult(CDDB_RESULT_NO_INTERNET);
  } else {
    if (request_->flags & CDDB_REQUEST_SUBMIT)
      SubmitDiscs();
    else
      QueryDiscs();
    Close();
    net::CloseInternetConnection();
  }
  SetCurrentStatusCallback(nullptr);
  return request_->found > 0;
}

}  // namespace q9cddb
