// Our client against the loopback server: queries, reads, proxy, redirects and the faults that must end
// with a result code, never a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CddbTestSupport.h"
#include "ForwardingProxy.h"
#include "net.h"

using namespace cddbtest;

namespace {

// The connection override, the hooks and the collected statuses are shared by the whole process,
// so they are set before each test and the first two are put back after it. An override of 1 means
// online and 0 offline. The settings sheet hook is cleared so that a test which needs a sheet has
// to install its own.
class CddbSession : public ::testing::Test {
 protected:
  void SetUp() override {
    net::SetConnectedOverride(1);
    q9cddb::ResetHooks();
    q9cddb::Hooks().settingsSheet = nullptr;
    ClearStatuses();
  }
  void TearDown() override {
    q9cddb::ResetHooks();
    net::SetConnectedOverride(-1);
  }

  // The request only points at the settings and discs, so both must outlive the worker. Flags and
  // choice stay zero unless a test sets them. The status callback gets nothing but the text, which
  // is why CollectStatus gathers into a common list instead of one per request.
  CddbRequest Request(CddbSettings& settings, CddbDisc* discs, uint32_t count) {
    CddbRequest r{};
    r.settings = &settings;
    r.discs = discs;
    r.count = count;
    r.status = CollectStatus;
    return r;
  }
};

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(CddbSession, ExactMatchOverCddbpReadsTheEntry) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  FakeCddbServer::Entry entry = MakeEntry("rock", "12021502", "Some Artist / Some Title");
  // Both lines come after keys of the same name: the title is appended to "Track 2" as it stands,
  // blank included, and the second id joins discIds behind a comma.
  entry.text += "TTITLE1= continued\nDISCID=0a0b0c0d\n";
  server.AddEntry(entry);
  CddbSettings settings = SettingsFor(server);
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);

  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  EXPECT_TRUE(disc.flags & CDDB_DISC_FOUND);
  EXPECT_STREQ(disc.id, "12021502");
  EXPECT_STREQ(disc.artist, "Some Artist");
  EXPECT_STREQ(disc.title, "Some Title");
  EXPECT_STREQ(disc.category, "rock");
  ASSERT_EQ(disc.tracks, 2);
  EXPECT_STREQ(disc.ttitle[1], "Track 2 continued");
  EXPECT_STREQ(disc.discIds, "12021502,0a0b0c0d");
  // After a read this is the entry's length, 535 s = 40150 / 75. The query below sends 533, which
  // leaves out the 2 s before the first track.
  EXPECT_EQ(disc.length, 535u);

  const std::vector<std::string> received = server.ReceivedThrough("quit");
  EXPECT_EQ(received.at(0), "cddb hello user host Tessaro 5.0");
  EXPECT_EQ(received.at(1), "proto 3");
  // The id is followed by the track count, each frame offset and the seconds. In 12021502, 0x12 =
  // 18 is the digit sum of the starts at 2 s and 268 s (2 + 2 + 6 + 8), 0x0215 = 533 is the length
  // and 02 the number of tracks.
  EXPECT_EQ(received.at(2), "cddb query 12021502 2 150 20150 533");
  // The category is not known beforehand; it is taken from the reply to the query.
  EXPECT_EQ(received.at(3), "cddb read rock 12021502");
  EXPECT_EQ(received.back(), "quit");
  for (const char* text : {"*Opening CDDB connection", "*Connected to 127.0.0.1", "< proto 3", "Disc found",
                           "*Retrieved 1 of 1 disc(s).", "Closing socket..."})
    EXPECT_TRUE(HasStatus(text)) << text;
  CDDB_CleanupDiscs(&disc, 1);
  // Cleanup clears the pointers as well as freeing the texts, so the record holds no stale ones
  // afterwards.
  EXPECT_EQ(disc.artist, nullptr);
  EXPECT_EQ(disc.ttitle, nullptr);
}

// Gives index 1 only if both entries are offered in the order they were added; anything else
// returns -1, which leaves the disc not found and fails the test.
int32_t ChooseSecond(CddbDisc*, CddbCandidate** candidates, int32_t count) {
  return count == 2 && std::string(candidates[1]->description) == "Second / Pressing" ? 1 : -1;
}

// Two entries share one id in different categories, so the server cannot answer with an exact
// match and the choice callback decides. A disc without a match does not stop the request: the
// next one is still looked up, and the result is DONE with found at 1 of 2.
TEST_F(CddbSession, InexactChoiceAndNoMatchAcrossDiscs) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  server.AddEntry(MakeEntry("rock", "12021502", "First / Pressing"));
  server.AddEntry(MakeEntry("jazz", "12021502", "Second / Pressing"));
  CddbSettings settings = SettingsFor(server);
  CddbDisc discs[2] = {DiscWithId(300), TwoTrackDisc()};  // the first has no entry
  CddbRequest request = Request(settings, discs, 2);
  request.choice = ChooseSecond;

  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  EXPECT_FALSE(discs[0].flags & CDDB_DISC_FOUND);
  // A disc that was not found still gets its own computed id as its id list.
  EXPECT_STREQ(discs[0].discIds, discs[0].id);
  EXPECT_TRUE(discs[1].flags & CDDB_DISC_FOUND);
  EXPECT_STREQ(discs[1].category, "jazz");
  EXPECT_STREQ(discs[1].artist, "Second");
  EXPECT_TRUE(HasStatus("!No match"));
  EXPECT_TRUE(HasStatus("Inexact match"));
  EXPECT_TRUE(HasStatus("*Retrieved 1 of 2 disc(s)."));

  // Without a choice the inexact disc is not found.
  CDDB_CleanupDiscs(discs, 2);
  CddbDisc again = TwoTrackDisc();
  CddbRequest second = Request(settings, &again, 1);
  // DONE says that the request ran to its end, not that it found something; callers have to look
  // at found as well.
  EXPECT_EQ(RunRequest(second), CDDB_RESULT_DONE);
  EXPECT_EQ(second.found, 0u);
  CDDB_CleanupDiscs(&again, 1);
}

TEST_F(CddbSession, HttpRequestFormAndIpv6) {
  FakeCddbServer server(FakeCddbServer::Mode::Http);
  server.AddEntry(MakeEntry("rock", "12021502", "A / B"));
  CddbSettings settings = SettingsFor(server, CDDB_PROTOCOL_HTTP);
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);
  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  const std::vector<std::string> received = server.Received();
  // Blanks inside the command become plus signs. Each command travels on its own connection, so
  // the greeting and the protocol level, sent once over cddbp, are parameters of every request
  // here.
  EXPECT_EQ(received.at(0),
            "GET /~cddb/cddb.cgi?cmd=cddb+query+12021502+2+150+20150+533&hello=user+host+Tessaro+5.0&proto=3 HTTP/1.0");
  EXPECT_EQ(received.at(1), "Host: 127.0.0.1:" + std::to_string(server.Port()));
  EXPECT_EQ(received.at(2), "User-Agent: Tessaro/5.0");
  EXPECT_TRUE(HasStatus("*Opening HTTP connection..."));
  // One for the query and one for the read.
  EXPECT_EQ(server.Connections(), 2) << "one connection per command";
  CDDB_CleanupDiscs(&disc, 1);

  FakeCddbServer v6(FakeCddbServer::Mode::Cddbp, true);
  // The HTTP half has already been checked by now, so a machine without IPv6 loses only the rest.
  if (!v6.Listening()) GTEST_SKIP() << "no IPv6 loopback here";
  v6.AddEntry(MakeEntry("rock", "12021502", "A / B"));
  CddbSettings six = SettingsFor(v6);
  // The address is written without brackets, as a plain host; the port from SettingsFor stays.
  q9cddb::CopyField(six.server, "::1");
  CddbDisc disc6 = TwoTrackDisc();
  CddbRequest r6 = Request(six, &disc6, 1);
  EXPECT_EQ(RunRequest(r6), CDDB_RESULT_DONE);
  EXPECT_EQ(r6.found, 1u);
  CDDB_CleanupDiscs(&disc6, 1);
}

TEST_F(CddbSession, ProxyWithBasicAuthorisationNeverShowsTheCredentials) {
  FakeCddbServer proxy(FakeCddbServer::Mode::Http);
  proxy.proxy = true;
  proxy.proxyAuthorization = "Basic dXNlcjpzM2NyZXQ=";  // user:s3cret
  proxy.AddEntry(MakeEntry("rock", "12021502", "A / B"));
  CddbSettings settings = SettingsFor(proxy, CDDB_PROTOCOL_HTTP);
  // This name only has to appear in the URL and the Host header. The connection itself goes to the
  // proxy on loopback.
  q9cddb::CopyField(settings.server, "cddb.example.org");
  q9cddb::CopyField(settings.proxy, "127.0.0.1");
  q9cddb::CopyField(settings.proxyUser, "user");
  settings.proxyPort = proxy.Port();
  settings.port = 80;  // HTTP's own port: the URL names none
  settings.flags = CDDB_FLAG_PROXY | CDDB_FLAG_PROXY_AUTH | CDDB_FLAG_ASK_PASSWORD;
  int asked = 0;
  // The prompt is given the proxy's user and host, not those of the CDDB server. Returning true
  // hands over pw; false cancels the request.
  q9cddb::Hooks().askPassword = [&](const std::string& user, const std::string& host, std::string& pw) {
    ++asked;
    EXPECT_EQ(user, "user");
    EXPECT_EQ(host, "127.0.0.1");
    pw = "s3cret";
    return true;
  };
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);
  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  // The query and the read each open a connection and each need the authorisation, so a password
  // that was not remembered would be asked for twice.
  EXPECT_EQ(asked, 1) << "the typed password serves the rest of the request";
  EXPECT_TRUE(proxy.Received().at(0).rfind("GET http://cddb.example.org/~cddb/cddb.cgi?cmd=", 0) == 0);
  EXPECT_TRUE(Contains(proxy.Received(), "Host: cddb.example.org"));
  EXPECT_TRUE(HasStatus("< Proxy-Authorization: Basic"));
  // Base64 can be turned back by anyone, so the encoded form must stay out of the statuses just
  // like the password itself.
  for (const std::string& s : Statuses()) {
    EXPECT_EQ(s.find("s3cret"), std::string::npos) << s;
    EXPECT_EQ(s.find("dXNlcjpzM2NyZXQ="), std::string::npos) << s;
  }
  CDDB_CleanupDiscs(&disc, 1);

  // A cancelled prompt: result 2 and nothing more than the request line is sent.
  FakeCddbServer second(FakeCddbServer::Mode::Http);
  second.proxy = true;
  settings.proxyPort = second.Port();
  // Emptied so that the second request has no stored password and must ask.
  settings.proxyPassword[0] = '\0';
  settings.flags &= ~uint32_t(CDDB_FLAG_ASK_PASSWORD);  // not kept is asked for all the same
  q9cddb::Hooks().askPassword = [](const std::string&, const std::string&, std::string&) { return false; };
  CddbDisc other = TwoTrackDisc();
  CddbRequest cancelled = Request(settings, &other, 1);
  EXPECT_EQ(RunRequest(cancelled), CDDB_RESULT_CANCELLED);
  // Gives anything sent after the prompt time to arrive; without the pause the count below could
  // pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::vector<std::string> received = second.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].rfind("GET http://", 0), 0u);
}

// A server on a port other than HTTP's own, reached directly and through a proxy that goes where the URL
// says: the port is in the URL and in the Host header, as HTTP/1.0 proxies and servers expect.
TEST_F(CddbSession, ServerPortReachesTheProxyAndTheHostHeader) {
  FakeCddbServer server(FakeCddbServer::Mode::Http);
  server.AddEntry(MakeEntry("rock", "12021502", "A / B"));
  ForwardingProxy proxy;
  ASSERT_NE(proxy.Port(), 0u);
  CddbSettings settings = SettingsFor(server, CDDB_PROTOCOL_HTTP);
  q9cddb::CopyField(settings.proxy, "127.0.0.1");
  settings.proxyPort = proxy.Port();
  settings.flags = CDDB_FLAG_PROXY;
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);
  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  const std::string authority = "127.0.0.1:" + std::to_string(server.Port());
  // Without this an unused proxy would pass, since the loop below would have nothing to check.
  ASSERT_FALSE(proxy.Requests().empty());
  for (const std::string& line : proxy.Requests())
    EXPECT_EQ(line.rfind("GET http://" + authority + "/~cddb/cddb.cgi?cmd=", 0), 0u) << line;
  const std::vector<std::string> received = server.Received();
  // The proxy is asked for the absolute URL, but the server behind it sees just the path, so the
  // Host header is where it learns the name and port used.
  EXPECT_EQ(received.at(0).rfind("GET /~cddb/cddb.cgi?cmd=cddb+query", 0), 0u) << received.at(0);
  EXPECT_TRUE(Contains(received, "Host: " + authority));
  CDDB_CleanupDiscs(&disc, 1);
}

// "Use Proxy" left on while the protocol is CDDB: the look-up goes to the CDDB server, never to the HTTP
// proxy.
TEST_F(CddbSession, ProxyServesHttpOnly) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  server.AddEntry(MakeEntry("rock", "12021502", "Some Artist / Some Title"));
  FakeCddbServer proxy(FakeCddbServer::Mode::Http);
  proxy.proxy = true;
  // The proxy's address and port are valid and a server listens there, so only the choice of
  // protocol keeps the look-up away from it.
  CddbSettings settings = SettingsFor(server);
  q9cddb::CopyField(settings.proxy, "127.0.0.1");
  settings.proxyPort = proxy.Port();
  settings.flags = CDDB_FLAG_PROXY;
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);
  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  // The message is evaluated only on failure, when the list has a front element.
  EXPECT_TRUE(proxy.Received().empty()) << proxy.Received().front();
  CDDB_CleanupDiscs(&disc, 1);
}

// Five redirects still lead to the entry, a sixth ends the request with the HTTP status result. A
// location that is not plain HTTP, or that has no path, gives REFUSED instead, so a caller can
// tell a loop from a target that was turned down.
TEST_F(CddbSession, RedirectsAreBoundedAndOnlyPlainHttpIsFollowed) {
  struct Case {
    int redirects;
    std::string location;
    int result;
    uint32_t found;
  } cases[] = {
      {3, "", CDDB_RESULT_DONE, 1},
      {5, "", CDDB_RESULT_DONE, 1},
      {6, "", CDDB_RESULT_HTTP_STATUS, 0},
      {1, "http://127.0.0.1", CDDB_RESULT_REFUSED, 0},  // no path: refused, and said so
      {1, "https://127.0.0.1/x", CDDB_RESULT_REFUSED, 0},
      {1, "ftp://127.0.0.1/x", CDDB_RESULT_REFUSED, 0},
  };
  for (const Case& c : cases) {
    FakeCddbServer server(FakeCddbServer::Mode::Http);
    server.AddEntry(MakeEntry("rock", "12021502", "A / B"));
    server.redirects = c.redirects;
    server.redirectLocation = c.location;
    CddbSettings settings = SettingsFor(server, CDDB_PROTOCOL_HTTP);
    CddbDisc disc = TwoTrackDisc();
    CddbRequest request = Request(settings, &disc, 1);
    EXPECT_EQ(RunRequest(request), c.result) << c.redirects << " " << c.location;
    EXPECT_EQ(request.found, c.found) << c.redirects << " " << c.location;
    CDDB_CleanupDiscs(&disc, 1);
  }
  // Statuses pile up over all cases, as they are cleared only in SetUp, so one look after the loop
  // covers the table.
  EXPECT_TRUE(HasStatus("!Redirected too often"));
  EXPECT_TRUE(HasStatus("!Redirect refused"));
}

// Through a proxy, for a server elsewhere: a redirect keeps its port; one to this machine, or one whose
// location holds a carriage return (the credentials would follow it) or anything but visible characters (a
// blank would add words to the request line), is not followed.
TEST_F(CddbSession, RedirectsThroughAProxyKeepTheirPortAndNeverReachLoopbackOrSplitALine) {
  // The refused hosts include several spellings of one address: 127.1, 2130706433 (127 * 2^24 +
  // 1), the IPv4-mapped form and 64:ff9b::7f00:1, which carries 7f00:0001 behind the NAT64 prefix.
  // Comparing text would miss these, so the check must work on the parsed address. A name under
  // .invalid, which does not resolve, is refused too.
  struct Case {
    std::string location;
    bool followed;
  } cases[] = {
      {"http://192.0.2.7:8080/cgi?cmd=x", true},
      {"http://127.0.0.1:631/admin", false},
      {"http://localhost/x", false},
      {"http://[::1]:80/x", false},
      {"http://0.0.0.0:80/x", false},
      {"http://192.0.2.7/x\rX-Injected: 1", false},
      // One reading of every host: a user part, a name's trailing dot, numeric forms, the networks inside.
      {"http://x@127.0.0.1:631/admin", false},
      {"http://localhost.:631/admin", false},
      {"http://127.1:631/admin", false},
      {"http://2130706433:631/admin", false},
      {"http://[::ffff:127.0.0.1]:631/admin", false},
      {"http://10.1.2.3/x", false},
      {"http://192.168.1.1/x", false},
      {"http://169.254.169.254/latest", false},
      {"http://[fe80::1]/x", false},
      {"http://192.0.2.7/x\tX-Injected: 1", false},
      {"http://192.0.2.7/x\x01X-Injected: 1", false},
      {"http://192.0.2.7/x HTTP/1.1 X-Injected: 1", false},
      {"http://192.0.2.7/x\xC3\xA9X-Injected", false},
      {"http://[64:ff9b::7f00:1]:631/admin", false},
      {"http://intranet.invalid/admin", false},
  };
  for (const Case& c : cases) {
    FakeCddbServer proxy(FakeCddbServer::Mode::Http);
    proxy.proxy = true;
    proxy.redirects = 1;
    proxy.redirectLocation = c.location;
    proxy.AddEntry(MakeEntry("rock", "12021502", "A / B"));
    CddbSettings settings = SettingsFor(proxy, CDDB_PROTOCOL_HTTP);
    // 192.0.2.x is reserved for documentation and lies outside this machine, so redirects to
    // loopback count as inward. Nothing is sent there, since the proxy answers for it.
    q9cddb::CopyField(settings.server, "192.0.2.1");
    q9cddb::CopyField(settings.proxy, "127.0.0.1");
    settings.proxyPort = proxy.Port();
    settings.flags = CDDB_FLAG_PROXY;
    CddbDisc disc = TwoTrackDisc();
    CddbRequest request = Request(settings, &disc, 1);
    // The result is not compared here because it is settled only for the refused cases; for the
    // followed one the request lines are what counts.
    RunRequest(request);
    std::vector<std::string> requests;
    // Received holds header lines too, so the requests have to be picked out before they are
    // counted.
    for (const std::string& line : proxy.Received())
      if (line.rfind("GET ", 0) == 0) requests.push_back(line);
    // When followed, there is the query and then the redirect's target; when refused, the query
    // alone.
    ASSERT_EQ(requests.size(), c.followed ? 2u : 1u) << c.location;
    if (!c.followed) {
      EXPECT_EQ(request.result, CDDB_RESULT_REFUSED) << c.location;
    }
    if (c.followed) {
      EXPECT_EQ(requests[1], "GET http://192.0.2.7:8080/cgi?cmd=x HTTP/1.0");
    }
    // Looks at every line, so the text is caught both as a header of its own and inside a request
    // line.
    for (const std::string& line : proxy.Received()) EXPECT_EQ(line.find("X-Injected"), std::string::npos) << line;
    CDDB_CleanupDiscs(&disc, 1);
  }
}

// A line break in a value that goes into a request (here the path from the settings) refuses the request.
TEST_F(CddbSession, LineBreaksInRequestValuesAreRefused) {
  // Either character alone has to be enough for a refusal, as some servers take a bare one for the
  // end of a line.
  for (const char* path : {"/cgi\rX-Injected: 1", "/cgi\nX-Injected: 1"}) {
    FakeCddbServer server(FakeCddbServer::Mode::Http);
    server.AddEntry(MakeEntry("rock", "12021502", "A / B"));
    CddbSettings settings = SettingsFor(server, CDDB_PROTOCOL_HTTP);
    q9cddb::CopyField(settings.path, path);
    CddbDisc disc = TwoTrackDisc();
    CddbRequest request = Request(settings, &disc, 1);
    EXPECT_EQ(RunRequest(request), CDDB_RESULT_REFUSED);
    for (const std::string& line : server.Received()) EXPECT_EQ(line.find("X-Injected"), std::string::npos) << line;
    CDDB_CleanupDiscs(&disc, 1);
  }
}

// A redirect inward is followed when the configured server itself lies there (a server on this machine).
TEST_F(CddbSession, RedirectsInwardFromAServerInsideAreFollowed) {
  FakeCddbServer server(FakeCddbServer::Mode::Http);
  server.AddEntry(MakeEntry("rock", "12021502", "A / B"));
  server.redirects = 1;  // to http://127.0.0.1:<port>/...
  CddbSettings settings = SettingsFor(server, CDDB_PROTOCOL_HTTP);
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);
  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  CDDB_CleanupDiscs(&disc, 1);
}

// A server's words that go into the next request: an unknown category is refused, never sent on.
TEST_F(CddbSession, AnUnknownCategoryIsNotSentOn) {
  // The query's reply supplies the category, which the client would put into its read command. The
  // second value would add a parameter of its own over HTTP; the third looks harmless but is not
  // one of the database's words.
  for (const char* category : {"../x", "rock&cmd=sites", "ROCKS"}) {
    FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
    server.AddEntry(MakeEntry(category, "12021502", "A / B"));
    CddbSettings settings = SettingsFor(server);
    CddbDisc disc = TwoTrackDisc();
    CddbRequest request = Request(settings, &disc, 1);
    EXPECT_EQ(RunRequest(request), CDDB_RESULT_REFUSED) << category;
    // The session is still closed with quit after the refusal, so the list up to it shows
    // everything that was sent.
    for (const std::string& line : server.ReceivedThrough("quit"))
      EXPECT_EQ(line.rfind("cddb read", 0), std::string::npos) << category << ": " << line;
    CDDB_CleanupDiscs(&disc, 1);
  }
}

// A reply header without end ends the request, as an endless body does.
TEST_F(CddbSession, AnEndlessReplyHeaderIsBounded) {
  FakeCddbServer server(FakeCddbServer::Mode::Http);
  server.endlessHeader = true;
  CddbSettings settings = SettingsFor(server, CDDB_PROTOCOL_HTTP);
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);
  EXPECT_EQ(RunRequest(request), CDDB_RESULT_REFUSED);
  EXPECT_TRUE(HasStatus("!Reply header too long"));
  CDDB_CleanupDiscs(&disc, 1);
}

// The time limit applies to each reply line and not to each piece received, so a line in two parts
// must be put together before it is read, and the whole request may take longer than 200 ms.
TEST_F(CddbSession, LinesArrivingInPiecesAreJoined) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  server.slowLines = true;
  server.AddEntry(MakeEntry("rock", "12021502", "A / B"));
  CddbSettings settings = SettingsFor(server);
  settings.timeout = 2;  // 200 ms a line, longer than the pause inside each line
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);
  EXPECT_EQ(RunRequest(request), CDDB_RESULT_DONE);
  EXPECT_STREQ(disc.title, "B");
  CDDB_CleanupDiscs(&disc, 1);
}

TEST_F(CddbSession, GreetingRepliesDecideTheOpening) {
  // The reply to proto decides by its meaning, not by its code alone. 502 is an error code but
  // says that level 3 is already set, so the session goes on; the 200 reply reports that level 1
  // is current, so it is refused.
  struct Case {
    std::string banner, proto;
    int result;
  } cases[] = {
      {"200 fake server ready", "", CDDB_RESULT_DONE},
      {"432 No connections allowed: permission denied", "", CDDB_RESULT_REFUSED},
      {"201 ready", "502 Protocol level already 3", CDDB_RESULT_DONE},
      {"201 ready", "200 CDDB protocol level: current 1", CDDB_RESULT_REFUSED},
      {"201 ready", "501 Illegal protocol level.", CDDB_RESULT_REFUSED},
  };
  for (const Case& c : cases) {
    FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
    server.AddEntry(MakeEntry("rock", "12021502", "A / B"));
    server.banner = c.banner;
    server.protoReply = c.proto;
    CddbSettings settings = SettingsFor(server);
    CddbDisc disc = TwoTrackDisc();
    CddbRequest request = Request(settings, &disc, 1);
    EXPECT_EQ(RunRequest(request), c.result) << c.banner << " / " << c.proto;
    CDDB_CleanupDiscs(&disc, 1);
  }
  EXPECT_TRUE(HasStatus("!Connection denied by server (possibly to many clients now; try again later)"));
}

TEST_F(CddbSession, BrokenServersEndWithTheirResultWithoutHanging) {
  // Stopping within a line, staying silent and resetting the connection all count as a timeout,
  // because no complete line came. An overlong line is refused instead, since data did arrive but
  // went past the limit.
  enum Fault { MidLine, MidLineHttp, Overlong, Silent, ResetMidLine };
  struct Case {
    Fault fault;
    int result;
  } cases[] = {{MidLine, CDDB_RESULT_TIMEOUT},
               {MidLineHttp, CDDB_RESULT_TIMEOUT},
               {Overlong, CDDB_RESULT_REFUSED},
               {Silent, CDDB_RESULT_TIMEOUT},
               {ResetMidLine, CDDB_RESULT_TIMEOUT}};  // a reset ends the reply as a close does
  for (const Case& c : cases) {
    FakeCddbServer server(c.fault == MidLineHttp ? FakeCddbServer::Mode::Http : FakeCddbServer::Mode::Cddbp);
    server.stopMidLine = c.fault == MidLine || c.fault == MidLineHttp;
    server.overlongLine = c.fault == Overlong;
    server.silent = c.fault == Silent;
    server.resetMidLine = c.fault == ResetMidLine;
    CddbSettings settings = SettingsFor(server, c.fault == MidLineHttp ? CDDB_PROTOCOL_HTTP : CDDB_PROTOCOL_CDDBP);
    settings.timeout = 1;  // 100 ms a line
    CddbDisc disc = TwoTrackDisc();
    CddbRequest request = Request(settings, &disc, 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunRequest(request), c.result) << int(c.fault);
    // With 100 ms a line, two seconds leaves ample room for a slow machine and still shows a wait
    // that does not end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << int(c.fault);
    CDDB_CleanupDiscs(&disc, 1);
  }
  EXPECT_TRUE(HasStatus("!Reply line too long"));
}

TEST_F(CddbSession, CancelEndsARunningOrSuspendedRequest) {
  EXPECT_EQ(CDDB_Cancel(), 0) << "nothing runs";
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  server.silent = true;
  CddbSettings settings = SettingsFor(server);
  settings.timeout = 300;  // 30 s: only cancel ends it
  CddbDisc disc = TwoTrackDisc();
  CddbRequest request = Request(settings, &disc, 1);
  // Without the wait flag the call returns while the worker runs. The worker uses request,
  // settings and disc from this stack frame, so they must stay until it has ended.
  CddbWorker* worker = CDDB_Query(&request);
  ASSERT_NE(worker, nullptr);
  // Lets the worker connect and block on the missing greeting, so that the cancel has to break a
  // wait in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // A second request while one runs is refused.
  CddbDisc other = TwoTrackDisc();
  CddbRequest refused = Request(settings, &other, 1);
  // A refused request gets null and its reason in result, and the running one is left alone.
  EXPECT_EQ(CDDB_Query(&refused), nullptr);
  EXPECT_EQ(refused.result, CDDB_RESULT_NO_RESOURCES);
  auto start = std::chrono::steady_clock::now();
  // Cancel returns once the worker has ended, which is why the result can be read right after it.
  EXPECT_EQ(CDDB_Cancel(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(request.result, CDDB_RESULT_CANCELLED);

  // Suspended: nothing happens until resumed; a cancel before that ends it at once.
  FakeCddbServer quiet(FakeCddbServer::Mode::Cddbp);
  CddbSettings quietSettings = SettingsFor(quiet);
  CddbDisc third = TwoTrackDisc();
  CddbRequest suspended = Request(quietSettings, &third, 1);
  suspended.flags = CDDB_REQUEST_SUSPENDED;
  CddbWorker* held = CDDB_Query(&suspended);
  ASSERT_NE(held, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(quiet.Connections(), 0);
  // The result reads RUNNING from the moment the request is accepted, even though the worker has
  // not been resumed and no connection was made.
  EXPECT_EQ(suspended.result, CDDB_RESULT_RUNNING);
  EXPECT_EQ(CDDB_Cancel(), 1);
  EXPECT_EQ(suspended.result, CDDB_RESULT_CANCELLED);
  // Starting the second worker ended the first handle's validity. The call must recognise this and
  // return 0 rather than act on the old worker.
  EXPECT_EQ(CDDB_ResumeWorker(worker), 0) << "an earlier worker's handle is no longer valid";

  // A cancel leaves nothing behind for the next request.
  quiet.AddEntry(MakeEntry("rock", "12021502", "A / B"));
  CddbDisc fourth = TwoTrackDisc();
  CddbRequest next = Request(quietSettings, &fourth, 1);
  // Suspended again, so that resuming is checked straight after a cancelled suspended request; a
  // cancel mark left over would end this one with CANCELLED.
  next.flags = CDDB_REQUEST_SUSPENDED;
  CddbWorker* resumed = CDDB_Query(&next);
  ASSERT_NE(resumed, nullptr);
  EXPECT_EQ(CDDB_ResumeWorker(resumed), 1);
  // result, found and the disc belong to the worker until this returns 1; reading them earlier
  // would race with it.
  EXPECT_EQ(CDDB_WaitWorker(resumed, 5000), 1);
  EXPECT_EQ(next.result, CDDB_RESULT_DONE);
  EXPECT_EQ(next.found, 1u);
  CDDB_CleanupDiscs(&fourth, 1);
}

TEST_F(CddbSession, RequestsThatCannotStart) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  CddbSettings settings = SettingsFor(server);
  CddbDisc disc = TwoTrackDisc();
  // Only the low 16 bits of the port count, so 0x10000 comes out as 0 and is treated as no port,
  // though the field itself is not zero. The offline case has a good server and port, so the
  // connection state alone decides it.
  struct Case {
    const char* what;
    std::string server;
    uint32_t port;
    int connected;
    int result;
  } cases[] = {
      {"no server", "", 888, 1, CDDB_RESULT_NOT_CONFIGURED},
      {"no port", "127.0.0.1", 0x10000, 1, CDDB_RESULT_NOT_CONFIGURED},
      {"offline", "127.0.0.1", server.Port(), 0, CDDB_RESULT_NO_INTERNET},
  };
  for (const Case& c : cases) {
    q9cddb::CopyField(settings.server, c.server);
    settings.port = c.port;
    net::SetConnectedOverride(c.connected);
    CddbRequest request = Request(settings, &disc, 1);
    EXPECT_EQ(RunRequest(request), c.result) << c.what;
  }
  EXPECT_TRUE(HasStatus("!Establishing dialup connection failed"));
  // Covers all three cases: each must be turned away before a socket to the server is opened.
  EXPECT_EQ(server.Connections(), 0);

  // Settings never confirmed: the sheet comes first; cancelled, nothing is tried.
  net::SetConnectedOverride(1);
  int shown = 0;
  // Returning false stands for a sheet closed without OK.
  q9cddb::Hooks().settingsSheet = [&](void*, CddbSettings&) {
    ++shown;
    return false;
  };
  // Server and port are valid again and the machine counts as online, so the flag set below is the
  // one reason left for the sheet to open.
  q9cddb::CopyField(settings.server, "127.0.0.1");
  settings.port = server.Port();
  settings.flags = CDDB_FLAG_NEVER_CONFIRMED;
  CddbRequest first = Request(settings, &disc, 1);
  EXPECT_EQ(RunRequest(first), CDDB_RESULT_NOT_CONFIGURED);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
