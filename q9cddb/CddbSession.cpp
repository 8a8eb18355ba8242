#include "CddbSession.h"

#include <cstring>

#include "Base64.h"
#include "CddbHooks.h"
#include "CddbSettingsStore.h"
#include "CddbStringHelpers.h"
#include "CddbStrings.h"
#include "HostAddress.h"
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

// A reply's header lines are bounded as its body is: an endless header ends the request.
constexpr size_t kMaxHeaderLines = 200;
constexpr size_t kMaxHeaderBytes = 64 * 1024;

// Visible ASCII only: no blank, control or other byte.
bool IsOneVisibleWord(const std::string& text) {
  for (char c : text)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// A byte that has no place in a request line or header: every control byte, the line breaks among them.
bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') return true;
  return false;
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
  // The proxy serves HTTP only: a CDDB-protocol session goes to its server whatever the flag says.
  const bool proxy = http && (settings_->flags & CDDB_FLAG_PROXY) != 0;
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
  // A line break inside a line would start another request line or header of someone else's choosing;
  // no other control byte belongs in one either.
  if (HasControlByte(bytes)) {
    std::string cut = shown;
    for (size_t i = 0; i < cut.size(); ++i)
      if (static_cast<unsigned char>(cut[i]) < 0x20 || cut[i] == '\x7F') cut.resize(i);
    ReportStatusText("! " + cut);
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
    // The server as the proxy's URL and the Host header name it: the port whenever it is not HTTP's own.
    std::string authority = server.find(':') != std::string::npos ? "[" + server + "]" : server;
    const unsigned port = (port_ ? port_ : settings_->port) & 0xFFFF;
    if (port != kHttpPort) authority += ":" + std::to_string(port);
    const std::string request =
        proxy ? "GET http://" + authority + target + " HTTP/1.0" : "GET " + target + " HTTP/1.0";
    server_ = server;
    if (!Open()) return FALSE;
    if (!SendLine(request)) return FALSE;
    if (proxy && (settings_->flags & CDDB_FLAG_PROXY_AUTH) && !SendProxyAuthorization()) return FALSE;
    if (!SendLine("Host: " + authority) ||
        !SendLine(std::string("User-Agent: ") + settings_->clientName + "/" + settings_->clientVersion) ||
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

BOOL CCddbSession::ReadHeaderLine(std::string& line, size_t& lines, size_t& bytes) {
  if (!ReadLine(line)) return FALSE;
  bytes += line.size();
  if (++lines > kMaxHeaderLines || bytes > kMaxHeaderBytes) {
    ReportStatus(kIdHeaderTooLong);
    return SetResult(CDDB_RESULT_REFUSED);
  }
  return TRUE;
}

BOOL CCddbSession::RefuseRedirect() {
  ReportStatus(kIdRedirectRefused);
  return SetResult(CDDB_RESULT_REFUSED);
}

BOOL CCddbSession::ReadHttpReply(std::string& reply, bool& redirected, std::string& server, std::string& target) {
  std::string line;
  if (!ReadLine(line)) return FALSE;
  if (!StartsWith(line, "HTTP/") || line.size() < 12) return SetResult(CDDB_RESULT_HTTP_STATUS);
  const std::string status = line.substr(9, 3);
  size_t headerLines = 0, headerBytes = 0;
  if (status == "200") {
    do {
      if (!ReadHeaderLine(line, headerLines, headerBytes)) return FALSE;
    } while (!IsEmptyHeaderLine(line));
    return ReadLine(reply);
  }
  if (status != "302") return SetResult(CDDB_RESULT_HTTP_STATUS);
  for (;;) {
    if (!ReadHeaderLine(line, headerLines, headerBytes)) return FALSE;
    if (IsEmptyHeaderLine(line)) return SetResult(CDDB_RESULT_HTTP_STATUS);
    if (StartsWithNoCase(line, "Location:")) break;
  }
  const std::string location = Trim(line.substr(9));
  // Only plain http:// locations with a path are followed; anything else is refused, as is one that is not a
  // single word of visible characters (a blank would put words of the server's into the request line).
  if (!StartsWithNoCase(location, "http://") || !IsOneVisibleWord(location)) return RefuseRedirect();
  const std::string rest = location.substr(7);
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return RefuseRedirect();
  std::string host;
  unsigned port = kHttpPort;  // an http:// location without a port names HTTP's own
  if (!ParseAuthority(rest.substr(0, slash), host, port)) return RefuseRedirect();
  // A server elsewhere does not send the request on to this machine or its networks.
  if (!RedirectAllowed(host, settings_->server)) return RefuseRedirect();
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
