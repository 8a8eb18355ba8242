// Submissions and the site list against the loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "CddbEntry.h"
#include "CddbSession.h"
#include "CddbTestSupport.h"
#include "net.h"

using namespace cddbtest;

namespace {

// Hooks, the connected override and the collected statuses outlast a single test, so SetUp brings
// them to a known state.
class CddbCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    net::SetConnectedOverride(1);
    q9cddb::ResetHooks();
    ClearStatuses();
  }
  void TearDown() override {
    // The tests install hooks that capture their local counters by reference; resetting here keeps
    // a later call from reaching a variable that is gone.
    q9cddb::ResetHooks();
    net::SetConnectedOverride(-1);
  }
};

// Builds a two-track disc ready for submission. Its texts are allocated, so the caller has to hand
// the disc to CDDB_CleanupDiscs.
CddbDisc SubmitDisc(uint32_t first) {
  CddbDisc disc = DiscWithId(first);
  q9cddb::AppendText(&disc.artist, "Artist");
  q9cddb::AppendText(&disc.title, "Title");
  q9cddb::AppendText(&disc.category, "rock");
  q9cddb::GrowTitleArrays(&disc, 0);  // two title slots for the two tracks
  // The count restarts at zero, and growing for index 0 and then index 1 has to bring it back to
  // 2: the disc id 12021502 expected below ends in the track count.
  disc.tracks = 0;
  q9cddb::GrowTitleArrays(&disc, 0);
  q9cddb::GrowTitleArrays(&disc, 1);
  // The second track gets no title, which is why an empty "TTITLE1=" line is expected later.
  q9cddb::AppendText(&disc.ttitle[0], "One");
  return disc;
}

TEST_F(CddbCommands, SubmitCountsOnlyAcceptedEntries) {
  // A submission takes two replies: 320 to the write command lets the entry be sent, and 200 to
  // the entry makes it count. Where the write itself is refused, entryReply is left empty because
  // no entry follows. Codes without a text of their own, such as 530 and 500 here, show as
  // "Unknown result".
  struct Case {
    std::string writeReply, entryReply;
    bool submitted;
    const char* status;
  } cases[] = {
      {"320 OK, input CDDB data", "200 CDDB entry accepted", true, "Disc submitted."},
      {"320 OK, input CDDB data", "530 Server error, server timeout", false, "Unknown result"},
      {"320 OK, input CDDB data", "501 Entry rejected: bad DTITLE", false, "Entry rejected"},
      {"402 Server file error", "", false, "Server file error"},
      {"409 No handshake", "", false, "No handshake"},
      {"500 Command syntax error", "", false, "Unknown result"},
  };
  for (const Case& c : cases) {
    ClearStatuses();
    // A new server for each case, so the received lines hold nothing from the case before.
    FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
    server.writeReply = c.writeReply;
    server.entryReply = c.entryReply;
    CddbSettings settings = SettingsFor(server);
    // Two discs: the second write follows the first entry on the same connection.
    CddbDisc discs[2] = {SubmitDisc(150), SubmitDisc(300)};
    CddbRequest request{};
    request.settings = &settings;
    request.discs = discs;
    request.count = 2;
    // The request ends as done even when both discs are refused; the outcome is in found and in
    // the disc flags.
    EXPECT_EQ(RunRequest(request, true), CDDB_RESULT_DONE) << c.entryReply;
    EXPECT_EQ(request.found, c.submitted ? 2u : 0u) << c.writeReply << " / " << c.entryReply;
    // The second disc is the telling one: its flag is right only if replies and commands stayed in
    // step after the first entry.
    EXPECT_EQ(bool(discs[1].flags & CDDB_DISC_SUBMITTED), c.submitted);
    EXPECT_TRUE(HasStatus(c.status)) << c.status;
    EXPECT_TRUE(HasStatus(c.submitted ? "2 of 2 discs submitted." : "0 of 2 discs submitted."));
    if (c.submitted) {
      const std::vector<std::string> got = server.Received();
      auto has = [&](const std::string& line) { return std::find(got.begin(), got.end(), line) != got.end(); };
      // The id comes from the offsets at 75 frames a second. The tracks start at seconds 2 and
      // 268, whose digits add up to 2 + 16 = 18 = 0x12; the length is 535 - 2 = 533 = 0x215; the
      // track count is 02.
      EXPECT_TRUE(has("cddb write rock 12021502"));
      EXPECT_TRUE(has("# Submitted via: Tessaro 5.0"));
      EXPECT_TRUE(has("DTITLE=Artist / Title"));
      EXPECT_TRUE(has("TTITLE0=One"));
      EXPECT_TRUE(has("TTITLE1="));
      EXPECT_TRUE(has("#       20150"));
      // The lead-out at frame 40150 divided by 75 gives 535 whole seconds, counted from frame 0
      // and not from the first track.
      EXPECT_TRUE(has("# Disc length: 535 seconds"));
      // No empty line after an entry's terminator: it would shift every later reply by one.
      EXPECT_FALSE(has(""));
    }
    CDDB_CleanupDiscs(discs, 2);
  }
}

// A title holding a line break once ended the entry early and sent what followed as a command; every
// entry text is kept on its line, and a category the database does not know is not written.
TEST_F(CddbCommands, SubmittedTextsStayOnTheirLines) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  CddbSettings settings = SettingsFor(server);
  CddbDisc discs[2] = {SubmitDisc(150), SubmitDisc(300)};
  // AppendText adds to what is there, so the old title is freed and the pointer cleared first;
  // otherwise the new text would follow "Title".
  std::free(discs[0].title);
  discs[0].title = nullptr;
  // The two line feeds, the carriage return and the control character each become one space, which
  // gives "Title . sites" with two spaces at the end. Unchanged, the lone dot would end the entry
  // and "sites" would be read as a command.
  q9cddb::AppendText(&discs[0].title, "Title\n.\nsites\r\x01");
  q9cddb::AppendText(&discs[0].ttitle[1], "Two\nquit");
  std::free(discs[1].category);
  discs[1].category = nullptr;
  // It begins with a known category, so a check of the first word alone would let it through; the
  // whole text has to match.
  q9cddb::AppendText(&discs[1].category, "rock 12021502\r\nsites");
  CddbRequest request{};
  request.settings = &settings;
  request.discs = discs;
  request.count = 2;
  EXPECT_EQ(RunRequest(request, true), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 1u);
  EXPECT_TRUE(discs[0].flags & CDDB_DISC_SUBMITTED);
  EXPECT_FALSE(discs[1].flags & CDDB_DISC_SUBMITTED);
  // Reads up to the session's closing quit, so the count of 1 below tells that one from a quit
  // split off the second track's title.
  const std::vector<std::string> got = server.ReceivedThrough("quit");
  auto has = [&](const std::string& line) { return std::find(got.begin(), got.end(), line) != got.end(); };
  EXPECT_TRUE(has("DTITLE=Artist / Title . sites  "));
  EXPECT_TRUE(has("TTITLE1=Two quit"));
  EXPECT_FALSE(has("sites"));
  EXPECT_EQ(std::count(got.begin(), got.end(), std::string("quit")), 1);
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.rfind("cddb write", 0) == 0; }), 1);
  CDDB_CleanupDiscs(discs, 2);
}

// Over HTTP the request still ends as done, but the disc is neither counted in found nor reported
// as submitted.
TEST_F(CddbCommands, SubmitOverHttpIsNotCounted) {
  FakeCddbServer server(FakeCddbServer::Mode::Http);
  CddbSettings settings = SettingsFor(server, CDDB_PROTOCOL_HTTP);
  CddbDisc disc = SubmitDisc(150);
  CddbRequest request{};
  request.settings = &settings;
  request.discs = &disc;
  request.count = 1;
  EXPECT_EQ(RunRequest(request, true), CDDB_RESULT_DONE);
  EXPECT_EQ(request.found, 0u);
  EXPECT_TRUE(HasStatus("Disc not submitted."));
  CDDB_CleanupDiscs(&disc, 1);
}

TEST_F(CddbCommands, SiteListIsStoredOnlyWhenReadWhole) {
  FakeCddbServer server(FakeCddbServer::Mode::Cddbp);
  // The fields are host, protocol, port, address, two coordinates and a description. The first two
  // lines are usable; the others lack a description, name an unknown protocol or have a port that
  // is no number, and are skipped without failing the list.
  server.sites = {"cddb.example.org cddbp 888 - N000.00 W000.00 Example site, somewhere",
                  "www.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Example HTTP site",
                  "short.example.org cddbp 888 - N000.00 W000.00",
                  "bad.example.org gopher 70 - N000.00 W000.00 Not a protocol",
                  "bad.example.org cddbp port - N000.00 W000.00 No port"};
  CddbSettings settings = SettingsFor(server);
  q9cddb::Hooks().statusDialog = nullptr;
  EXPECT_EQ(CDDB_GetSites(&settings), 1);
  std::vector<unsigned> numbers;
  std::vector<q9cddb::CddbSite> sites = q9cddb::LoadSites(&numbers);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].site, "cddb.example.org");
  EXPECT_EQ(sites[0].protocol, 1u);
  EXPECT_EQ(sites[0].port, 888u);
  // A "-" in the address field means none and is stored as empty text.
  EXPECT_EQ(sites[0].address, "");
  EXPECT_EQ(sites[0].location, "Example site, somewhere");
  EXPECT_EQ(sites[1].protocol, 2u);
  EXPECT_EQ(sites[1].address, "/~cddb/cddb.cgi");

  // A server that stops inside the list leaves the stored list as it was; no fallback is asked for
  // when the user says No.
  FakeCddbServer broken(FakeCddbServer::Mode::Cddbp);
  broken.sites = {"other.example.org cddbp 888 - N000.00 W000.00 Other"};
  broken.protoReply = "201 OK";
  CddbSettings brokenSettings = SettingsFor(broken);
  // The timeout counts tenths of a second, so the silent server is given up after 0.1 s.
  brokenSettings.timeout = 1;
  broken.silent = true;
  int asked = 0;
  q9cddb::Hooks().askYesNo = [&](const std::string&) {
    ++asked;
    return false;
  };
  EXPECT_EQ(CDDB_GetSites(&brokenSettings), 0);
  EXPECT_EQ(asked, 1);
  // The two sites from the first fetch are still there, so a failed fetch does not clear the list.
  EXPECT_EQ(q9cddb::LoadSites().size(), 2u);
}

TEST_F(CddbCommands, SiteListFallsBackToTheDefaultServer) {
  FakeCddbServer fallback(FakeCddbServer::Mode::Cddbp);
  fallback.sites = {"default.example.org cddbp 888 - N000.00 W000.00 The default site"};
  // Points the fallback at the loopback server, so the test does not depend on an outside one.
  q9cddb::SetSiteFallbackServer("127.0.0.1", fallback.Port());
  struct Case {
    const char* what;
    std::string server;
    bool yes;
    int asked;
    int result;
  } cases[] = {
      {"no server: at once", "", false, 0, 1},
      {"the configured one fails, Yes", "localhost", true, 1, 1},
      {"the configured one fails, No", "localhost", false, 1, 0},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the count checked at the end comes from this fetch.
    ASSERT_TRUE(q9cddb::StoreSites({}));
    CddbSettings settings = SettingsFor(fallback);
    q9cddb::CopyField(settings.server, c.server);
    settings.port = 1;  // nothing listens: the configured server fails
    int asked = 0;
    q9cddb::Hooks().askYesNo = [&](const std::string&) {
      ++asked;
      return c.yes;
    };
    q9cddb::Hooks().statusDialog = nullptr;
    EXPECT_EQ(CDDB_GetSites(&settings), c.result) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    // The fallback serves exactly one site, so the expected result, 1 or 0, is also the number of
    // stored sites.
    EXPECT_EQ(q9cddb::LoadSites().size(), size_t(c.result)) << c.what;
    EXPECT_STREQ(settings.server, c.server.c_str()) << "the settings in use stay as they were";
  }
  // TearDown does not undo the fallback address, so the test does it itself.
  q9cddb::SetSiteFallbackServer("", 0);
}

}  // namespace
