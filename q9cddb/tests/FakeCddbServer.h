// A CDDB server on the loopback address for the tests: cddbp or HTTP, a small database, the site list,
// submissions, a proxy mode with Basic authorisation, redirects, and faults on request (a server that
// stops mid-line, an over-long reply line, a silent server).
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeCddbServer {
 public:
  enum class Mode { Cddbp, Http };
  struct Entry {
    std::string category;
    std::string discId;
    std::string title;   // "Artist / Title"
    std::string text;    // the whole xmcd entry (lines with "\n")
  };

  explicit FakeCddbServer(Mode mode, bool ipv6 = false);
  ~FakeCddbServer();
  FakeCddbServer(const FakeCddbServer&) = delete;
  FakeCddbServer& operator=(const FakeCddbServer&) = delete;

  unsigned Port() const { return port_; }
  bool Listening() const { return fd_ >= 0; }

  // Entries a query for its disc id matches exactly; several entries for one id give an inexact list.
  void AddEntry(const Entry& entry);
  // Sites answered to "sites" (lines without the terminator).
  std::vector<std::string> sites;
  // Replies to change: the banner, the one to "proto", the one to a received entry.
  std::string banner = "201 fake CDDBP server v1.0 ready at Mon Dec 14 12:00:00 2026";
  std::string protoReply;  // empty: the level is set
  std::string writeReply = "320 OK, input CDDB data (terminate with \".\" on a line by itself)";
  std::string entryReply = "200 CDDB entry accepted";
  // Faults: stop after sending part of the next reply line; send an over-long line; say nothing.
  bool stopMidLine = false;
  // Like stopMidLine, but the connection is reset (closed with the client's data unread) rather than closed.
  bool resetMidLine = false;
  bool overlongLine = false;
  bool silent = false;
  // Every reply line sent in two pieces, 40 ms apart.
  bool slowLines = false;
  // HTTP: header lines without end after the status line, until the client goes.
  bool endlessHeader = false;
  // HTTP: the number of 302 replies before an answer, and where they point ("" = this server).
  int redirects = 0;
  std::string redirectLocation;
  // HTTP proxy: the request must name an absolute URL and carry this authorisation ("" = none needed).
  bool proxy = false;
  std::string proxyAuthorization;

  // Everything received, line by line (CR removed).
  std::vector<std::string> Received();
  // Everything received once the line has arrived (the client may close before the server has read its
  // last line); gives up after five seconds and returns what there is.
  std::vector<std::string> ReceivedThrough(const std::string& line);
  // Requests answered (HTTP) or connections accepted (cddbp).
  int Connections() const { return connections_.load(); }

 private:
  void Serve();
  void ServeCddbp(int fd);
  void ServeHttp(int fd);
  std::vector<std::string> Answer(const std::string& command, bool http, int fd);
  bool ReadLine(int fd, std::string& buffer, std::string& line);
  void SendLines(int fd, const std::vector<std::string>& lines);
  void Record(const std::string& line);

  Mode mode_;
  int fd_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex lock_;
  std::vector<Entry> entries_;
  std::vector<std::string> received_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};
