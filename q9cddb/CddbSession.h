// One CDDB protocol session: the connection layer under the commands (cddbp over TCP, or HTTP/1.0 GET
// requests, directly or through a proxy), the greeting, the reply lines and the result codes it leaves in
// its request. A session lives on its request's worker thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "LineConnection.h"
#include "q9cddb.h"
#include "wintypes.h"

namespace q9cddb {

inline constexpr int kMaxRedirects = 5;
inline constexpr unsigned kHttpPort = 80;
// The default public server: cddbp on port 888, its site list on port 8880.
inline constexpr const char* kDefaultServer = "cddb.varnu.net";
inline constexpr unsigned kDefaultSitesPort = 8880;
// The server the site-list fallback asks (the default public one unless tests point it elsewhere).
void SetSiteFallbackServer(const std::string& host, unsigned port);

class CCddbSession {
 public:
  // cancel is owned by the worker and outlives the session.
  CCddbSession(CddbSettings* settings, CddbRequest* request, const std::atomic<bool>& cancel);
  CCddbSession(const CCddbSession&) = delete;
  CCddbSession& operator=(const CCddbSession&) = delete;
  ~CCddbSession();

  BOOL Open(const char* server = nullptr);
  BOOL SendCommand(const std::string& command, std::string& reply);
  BOOL ReadLine(std::string& line);
  BOOL SendLine(const std::string& text);
  BOOL SendAndRead(const std::string& text, std::string& reply);
  // Sends a text of several "\n"-ended lines with CR LF line ends (no line is added after its last).
  BOOL SendText(const std::string& text);
  // Reads lines up to the one beginning with "." (trailing CR removed); a reply of more than maxLines
  // lines or maxBytes bytes is refused (result 4).
  BOOL ReadUntilDot(std::vector<std::string>& lines, size_t maxLines, size_t maxBytes);
  BOOL Close();

  // A request: query, or submit (RunSubmit sets the submit flag first). TRUE when a disc was found or
  // submitted.
  BOOL Run();
  BOOL RunSubmit();
  // Commands (CddbCommands.cpp).
  BOOL QueryDiscs();
  BOOL SubmitDiscs();
  BOOL ReadSiteList();
  BOOL RunSites();

  // Sets the result (into the request, or the session's own for a site-list session); TRUE only for 0.
  BOOL SetResult(int code);
  int Result() const { return request_ ? request_->result : result_; }
  bool Cancelled() const { return cancel_.load(); }
  CddbSettings* Settings() const { return settings_; }

 private:
  BOOL SendRaw(const std::string& bytes, const std::string& shown);
  BOOL SendProxyAuthorization();
  BOOL ReadHttpReply(std::string& reply, bool& redirected, std::string& server, std::string& target);
  // One header line of a reply, counted into lines and bytes; refused past their bounds.
  BOOL ReadHeaderLine(std::string& line, size_t& lines, size_t& bytes);
  // Ends the command for a redirect that is not followed, saying so.
  BOOL RefuseRedirect();
  int LineTimeoutMs() const;
  bool TakeLineResult(LineConnection::Result result);

  CddbSettings* settings_;
  CddbRequest* request_;
  const std::atomic<bool>& cancel_;
  LineConnection connection_;
  std::string server_;      // the server of the current command (changes with a redirect)
  unsigned port_ = 0;       // its port
  int result_ = CDDB_RESULT_RUNNING;
  int lastError_ = 0;
  bool connected_ = false;
  bool greeted_ = false;
};

}  // namespace q9cddb
