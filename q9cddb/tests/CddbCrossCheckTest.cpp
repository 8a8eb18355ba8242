// Disc ids against libdiscid, libcddb and the cddbid bench program; the test server judged by libcddb as
// an independent client before our client is judged against it.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "CddbEntry.h"
#include "CddbTestSupport.h"
#include "proc.h"

#ifdef HAVE_LIBCDDB
#include <cddb/cddb.h>
#endif
#ifdef HAVE_LIBDISCID
#include <discid/discid.h>
#endif

namespace {

// Positions are counted in frames, 75 to the second, so offset 150 is block 0, two seconds in.
struct Toc {
  std::vector<uint32_t> offsets;  // frame offsets (with the two seconds of lead-in)
  uint32_t leadout;
};

// An id is built from whole seconds, rounded down before subtracting. In the last row 3000 / 75 =
// 40 and 1000 / 75 = 13 give a length of 27, where the 2000 frames between them would give 26.
const Toc kTocs[] = {
    // The published example.
    {{150, 20877, 37215, 52545, 71162, 87955, 109837, 128030, 146932, 164185, 182460, 199227}, 223582},
    {{150, 20150}, 40150},
    {{150}, 4000},
    {{183, 15000, 33333, 60001, 99999, 150000, 200000, 250000, 300000, 333000}, 359999},
    {{1000, 2000}, 3000},
};

// Padded to eight lower-case digits, so that ids compare as text and keep a leading zero.
std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// ComputeDiscId reads the lead-out from the slot behind the last track. The 100 slots hold at most
// 99 tracks and the lead-out.
std::string OurId(const Toc& toc) {
  uint32_t offsets[100] = {};
  for (size_t i = 0; i < toc.offsets.size(); ++i) offsets[i] = toc.offsets[i];
  offsets[toc.offsets.size()] = toc.leadout;
  return Hex(q9cddb::ComputeDiscId(uint8_t(toc.offsets.size()), offsets));
}

TEST(CddbCrossCheck, DiscIdsAgreeWithLibdiscidLibcddbAndTheBenchProgram) {
  // 0xb5 = 181 is the digit sum of all track starts in seconds, 0x0ba3 = 2979 is the lead-out at
  // 2981 s less the first track at 2 s, and 0x0c counts the 12 tracks.
  EXPECT_EQ(OurId(kTocs[0]), "b50ba30c");
  for (const Toc& toc : kTocs) {
    // The bench program takes block addresses as cd-info prints them: the frame offset less the lead-in,
    // so a first track that starts later than block 0 is given as it is.
    std::vector<std::string> argv{CDDBID_BENCH, std::to_string(toc.leadout - 150)};
    for (uint32_t o : toc.offsets) argv.push_back(std::to_string(o - 150));
    std::string out;
    EXPECT_EQ(proc::RunProgramOutput(argv, out, 64), 0);
    EXPECT_EQ(out, OurId(toc) + "\n") << "first track at block " << toc.offsets[0] - 150;
  }
  std::string out;
  EXPECT_EQ(proc::RunProgramOutput({CDDBID_BENCH, "100", "200"}, out, 64), 2) << "lead-out before a track";

#ifdef HAVE_LIBDISCID
  for (const Toc& toc : kTocs) {
    int offsets[100] = {};
    // libdiscid wants the lead-out at index 0 and track n at index n, where our own array ends
    // with the lead-out.
    offsets[0] = int(toc.leadout);
    for (size_t i = 0; i < toc.offsets.size(); ++i) offsets[i + 1] = int(toc.offsets[i]);
    DiscId* disc = discid_new();
    ASSERT_TRUE(discid_put(disc, 1, int(toc.offsets.size()), offsets));
    EXPECT_EQ(OurId(toc), discid_get_freedb_id(disc));
    discid_free(disc);
  }
#endif
#ifdef HAVE_LIBCDDB
  for (const Toc& toc : kTocs) {
    cddb_disc_t* disc = cddb_disc_new();
    for (uint32_t o : toc.offsets) {
      cddb_track_t* track = cddb_track_new();
      cddb_track_set_frame_offset(track, int(o));
      cddb_disc_add_track(disc, track);
    }
    // The length is given with the lead-in, 535 for the two-track disc; libcddb takes off the
    // first track's 2 s itself.
    cddb_disc_set_length(disc, toc.leadout / 75);
    ASSERT_EQ(cddb_disc_calc_discid(disc), 1);
    EXPECT_EQ(OurId(toc), Hex(cddb_disc_get_discid(disc)));
    cddb_disc_destroy(disc);
  }
#endif
#if !defined(HAVE_LIBDISCID) || !defined(HAVE_LIBCDDB)
  // Reached after the checks that could be built have run; a failure among them still fails the
  // test.
  GTEST_SKIP() << "libdiscid-dev or libcddb2-dev is not installed";
#endif
}

#ifdef HAVE_LIBCDDB
// libcddb asks our test server, over cddbp and over HTTP: query, read and the site list.
void AskWithLibcddb(FakeCddbServer& server, bool http) {
  cddb_conn_t* conn = cddb_new();
  ASSERT_NE(conn, nullptr);
  // Both passes ask for the same disc. With libcddb's disk cache on, the second could be answered
  // without reaching the server.
  cddb_cache_disable(conn);
  cddb_set_server_name(conn, "127.0.0.1");
  cddb_set_server_port(conn, int(server.Port()));
  cddb_set_timeout(conn, 5);
  if (http) {
    cddb_http_enable(conn);
    cddb_set_http_path_query(conn, "/~cddb/cddb.cgi");
  }
  cddb_disc_t* disc = cddb_disc_new();
  for (uint32_t o : {150u, 20150u}) {
    cddb_track_t* track = cddb_track_new();
    cddb_track_set_frame_offset(track, int(o));
    cddb_disc_add_track(disc, track);
  }
  cddb_disc_set_length(disc, 40150 / 75);
  // The query has to come first: it fills in the category that the read needs.
  EXPECT_EQ(cddb_query(conn, disc), 1) << cddb_error_str(cddb_errno(conn));
  EXPECT_EQ(cddb_read(conn, disc), 1) << cddb_error_str(cddb_errno(conn));
  EXPECT_STREQ(cddb_disc_get_artist(disc), "Some Artist");
  EXPECT_STREQ(cddb_disc_get_title(disc), "Some Title");
  EXPECT_EQ(cddb_disc_get_track_count(disc), 2);
  EXPECT_STREQ(cddb_track_get_title(cddb_disc_get_track(disc, 1)), "Track 2");
  EXPECT_EQ(cddb_sites(conn), 1) << cddb_error_str(cddb_errno(conn));
  const cddb_site_t* site = cddb_first_site(conn);
  // Not an ASSERT, so that the disc and the connection are still destroyed when there is no site.
  EXPECT_NE(site, nullptr);
  const char* address = nullptr;
  unsigned port = 0;
  if (site) {
    cddb_site_get_address(site, &address, &port);
    EXPECT_STREQ(address, "cddb.example.org");
    EXPECT_EQ(port, 888u);
  }
  cddb_disc_destroy(disc);
  cddb_destroy(conn);
}
#endif

TEST(CddbCrossCheck, LibcddbAcceptsTheTestServer) {
#ifdef HAVE_LIBCDDB
  for (bool http : {false, true}) {
    FakeCddbServer server(http ? FakeCddbServer::Mode::Http : FakeCddbServer::Mode::Cddbp);
    server.AddEntry(cddbtest::MakeEntry("rock", "12021502", "Some Artist / Some Title"));
    server.sites = {"cddb.example.org cddbp 888 - N000.00 W000.00 Example site"};
    AskWithLibcddb(server, http);
  }
  libcddb_shutdown();
#else
  GTEST_SKIP() << "libcddb2-dev is not installed";
#endif
}

}  // namespace
