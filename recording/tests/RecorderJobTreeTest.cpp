// The job tree built from track records: discs, sessions, numbering, flags, pregaps and the header's
// passes; and the speed codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RecorderJob.h"
#include "SpeedCodes.h"

namespace {

// Builds a zeroed record, so the fields a test leaves alone, such as pOptions and pIndices, stay
// null or 0. Audio gets data mode 6, other modes get 0.
ZEB_TRACKINFO TreeTrack(WORD mode, DWORD flags = 0, DWORD length = 300) {
  ZEB_TRACKINFO t{};
  t.wSize = sizeof t;
  t.wTrackMode = mode;
  t.wDataMode = mode == TM_CDDA ? 6 : 0;
  t.dwFlags = flags;
  t.dwLength = length;
  return t;
}

struct RecorderJobTreeTest : ::testing::Test {
  // Fills the fixture's single tree from the table, so a test that builds twice reads its nodes
  // from the header again. param.copies is overwritten from the fixture's own copies member; a
  // test that wants another count has to set that member.
  void Build(std::vector<ZEB_TRACKINFO>& table, DWORD options = 0, DWORD features = 0) {
    param.discOptions = options;
    param.copies = copies;
    _RECORDER_EX info{};
    info.features = features;
    BuildRecorderJobTree(param, table.data(), int(table.size()), info, settings, {0x100}, 0x8, tree);
  }
  // Follows the next links from the session's first track. The pointers still belong to the tree,
  // and the session must not be null.
  std::vector<const RECJOB_TRACK*> Tracks(const RECJOB_SESSION* s) {
    std::vector<const RECJOB_TRACK*> out;
    for (const RECJOB_TRACK* t = s->firstTrack; t; t = t->next) out.push_back(t);
    return out;
  }
  WRITE_JOB_PARAM param;
  CAppSettings settings;
  int copies = 1;
  RecorderJobTree tree;
};

TEST_F(RecorderJobTreeTest, PassesAndCopiesFollowTheTestOptions) {
  struct Case { DWORD options; int copies; WORD wantCopies; BYTE wantMode; };
  // With DISCOPT_TSTWR and more than one copy, the header holds one copy fewer than asked: 3
  // become 2, in test mode 2. A single copy stays 1 but turns to mode 1, as DISCOPT_TSTONLY does
  // for whatever count is asked, here 4.
  const Case cases[] = {
      {0, 2, 2, 0},
      {DISCOPT_TSTWR, 1, 1, 1},  // simulation only, as the record pane asks for it
      {DISCOPT_TSTWR, 3, 2, 2},
      {DISCOPT_TSTONLY, 4, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<ZEB_TRACKINFO> table{TreeTrack(TM_CDROM)};
    copies = c.copies;
    Build(table, c.options);
    EXPECT_EQ(tree.header.copies, c.wantCopies) << c.options << "/" << c.copies;
    EXPECT_EQ(tree.header.testMode, c.wantMode) << c.options << "/" << c.copies;
  }
}

TEST_F(RecorderJobTreeTest, LeadInOnlyWithCdTextAndDiscAtOnce) {
  struct Case { DWORD options, features; size_t tracks; };
  // The lead-in record becomes a track only when disc at once and the 0x30 feature bits come
  // together. If either is absent, the tree holds just the two audio tracks.
  for (const Case& c : {Case{DISCOPT_DAO, 0x30, 3}, Case{DISCOPT_DAO, 0, 2}, Case{0, 0x30, 2}}) {
    std::vector<ZEB_TRACKINFO> table{TreeTrack(TM_CDDA, TF_LEADIN), TreeTrack(TM_CDDA), TreeTrack(TM_CDDA)};
    Build(table, c.options, c.features);
    const auto tracks = Tracks(tree.header.firstDisc->firstSession);
    ASSERT_EQ(tracks.size(), c.tracks);
    // Counting from the end finds the first audio track with or without a lead-in: index 1 of 3,
    // or index 0 of 2. The size assertion above keeps the subtraction from wrapping.
    EXPECT_EQ(tracks[tracks.size() - 2]->number, 1);  // the first audio track is number 1 either way
    EXPECT_EQ(tracks.back()->number, 2);
    if (c.tracks == 3) {
      EXPECT_EQ(tracks[0]->number, 0);
    }
  }
}

TEST_F(RecorderJobTreeTest, NewDiscRestartsNumberingAndSessionsCloseBeforeTheNext) {
  settings.m_finalizeMode = 0;
  std::vector<ZEB_TRACKINFO> table{TreeTrack(TM_CDDA), TreeTrack(TM_CDDA), TreeTrack(TM_CDROM, TF_SESSION),
                                   TreeTrack(TM_CDDA, TF_NEWDISC)};
  Build(table, DISCOPT_DAO);
  ASSERT_EQ(tree.header.discs, 2);
  const RECJOB_DISC* d1 = tree.header.firstDisc;
  ASSERT_EQ(d1->sessions, 2);
  const RECJOB_SESSION* s1 = d1->firstSession;
  const RECJOB_SESSION* s2 = s1->next;
  EXPECT_EQ(s1->kind, 1);
  EXPECT_EQ(s1->closing, 2);  // another session follows
  EXPECT_EQ(s2->kind, 2);
  EXPECT_EQ(s2->closing, 3);
  // Numbers run on across the sessions of a disc: two audio tracks in the first make this one 3.
  // Only the new disc below starts at 1 again.
  EXPECT_EQ(Tracks(s2)[0]->number, 3);
  const RECJOB_DISC* d2 = d1->next;
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(d2->firstSession->firstTrack->number, 1);
  EXPECT_EQ(d2->firstSession->kind, 1);
}

TEST_F(RecorderJobTreeTest, DataClosingTheSessionOnlyGoesTrackAtOnce) {
  settings.m_finalizeMode = 1;
  std::vector<ZEB_TRACKINFO> table{TreeTrack(TM_CDROM)};
  Build(table, DISCOPT_DAO);
  EXPECT_EQ(tree.header.firstDisc->firstSession->kind, 2);
  EXPECT_EQ(tree.header.firstDisc->firstSession->closing, 2);
  // The same data track under the same options: only the finalize mode differs, and it moves the
  // session from kind 2 to kind 1.
  settings.m_finalizeMode = 2;
  Build(table, DISCOPT_DAO);
  EXPECT_EQ(tree.header.firstDisc->firstSession->kind, 1);
  EXPECT_EQ(tree.header.firstDisc->firstSession->closing, 1);
}

TEST_F(RecorderJobTreeTest, CatalogueNumberOnlyFromTwelveOrThirteenDigits) {
  struct Case { const char* upc; const char* mcn; };
  // Twelve digits gain a leading zero to make thirteen. A letter among thirteen characters, eleven
  // digits or fourteen give an empty number. The tree is reused, so a refused case must also clear
  // the number accepted before it.
  for (const Case& c : {Case{"4006381333931", "4006381333931"}, Case{"036000291452", "0036000291452"},
                        Case{"40063813339a1", ""}, Case{"12345678901", ""}, Case{"12345678901234", ""}}) {
    settings.m_upcEan = c.upc;
    std::vector<ZEB_TRACKINFO> table{TreeTrack(TM_CDDA)};
    Build(table);
    EXPECT_STREQ(tree.header.firstDisc->mcn, c.mcn) << c.upc;
  }
}

TEST_F(RecorderJobTreeTest, TrackFlagsPregapsAndIsrc) {
  std::vector<ZEB_TRACKINFO> table{TreeTrack(TM_CDDA, TF_PREEMP), TreeTrack(TM_CDDA, TF_PREGAP | TF_COPYPR),
                                   TreeTrack(TM_CDROM, TF_PREGAP), TreeTrack(TM_CDROM, TF_WRPRE)};
  // Each record asks for the same 75 blocks, so a pregap of 0 below comes from the flags or the
  // neighbouring track, not from the length.
  for (auto& t : table) t.dwPregap = 75;
  std::memcpy(table[1].szISRC, "DEA123456789", 12);
  // The record only points at this array, so it has to live until Build has run.
  DWORD indexes[] = {0, 100};
  table[1].pIndices = indexes;
  table[1].wIndexCount = 2;
  Build(table, DISCOPT_DAO);
  const auto tracks = Tracks(tree.header.firstDisc->firstSession);
  ASSERT_EQ(tracks.size(), 4u);
  EXPECT_EQ(tracks[0]->flags, 0x0101u);  // pre-emphasis; data through the read callback
  EXPECT_EQ(tracks[0]->pregap, 0u);
  EXPECT_EQ(tracks[1]->flags, 0x0100u | 0x0200 | 0x0002 | 0x0800);
  // Kept because TF_PREGAP is set and the track before is audio too. The first track has the same
  // length but no such flag, and gets 0.
  EXPECT_EQ(tracks[1]->pregap, 75u);
  EXPECT_EQ(std::string(tracks[1]->isrc, 12), "DEA123456789");
  EXPECT_EQ(tracks[1]->indexCount, 2);
  EXPECT_EQ(tracks[2]->pregap, 0u);  // audio before it: another mode class
  // Masked, so both bits must be set while the track's other flags are left open.
  EXPECT_EQ(tracks[3]->flags & 0x0600u, 0x0600u);
  EXPECT_EQ(tracks[3]->prev, tracks[2]);
  EXPECT_EQ(tree.header.firstDisc->firstSession->tracks, 4);
}

TEST_F(RecorderJobTreeTest, WritePositionOptionFixesTheSession) {
  // The option hangs on a track record, but its position ends up in the session, with flag bit
  // 0x01 marking it as set.
  ZEB_TRACKOPTION option{};
  option.dwKind = TOK_WRITE_POSITION;
  option.position.dwPosition = 12345;
  std::vector<ZEB_TRACKINFO> table{TreeTrack(TM_CDROM)};
  table[0].pOptions = &option;
  Build(table);
  EXPECT_EQ(tree.header.firstDisc->firstSession->flags & 0x01u, 0x01u);
  EXPECT_EQ(tree.header.firstDisc->firstSession->writePosition, 12345);
}

TEST(SpeedCodes, MultipliersAndSpeedList) {
  EXPECT_EQ(SpeedMultiplier(0x1), 1);
  EXPECT_EQ(SpeedMultiplier(0x8), 4);
  EXPECT_EQ(SpeedMultiplier(0x10), 6);
  EXPECT_EQ(SpeedMultiplier(0x80000000u), 60);
  EXPECT_EQ(SpeedMultiplier(0x18), 1);  // several bits: unknown
  EXPECT_EQ(SpeedMultiplier(0), 1);
  _RECORDER_EX info{};
  info.speedMask = SpeedCodeOf(4) | SpeedCodeOf(16) | SpeedCodeOf(48);
  std::vector<DWORD> codes;
  // The result is an index into the list, which runs from slow to fast: 16 is entry 1 of 4, 16,
  // 48.
  EXPECT_EQ(FillSpeedList(&info, SpeedCodeOf(16), &codes, 0xFFFFFFFFu), 1);
  EXPECT_EQ(codes, (std::vector<DWORD>{SpeedCodeOf(4), SpeedCodeOf(16), SpeedCodeOf(48)}));
  EXPECT_EQ(FillSpeedList(&info, DWORD(-1), nullptr, 0xFFFFFFFFu), 2);  // not chosen: the fastest
  // A speed the recorder lacks falls back to the next slower one, so 24 gives 16 at index 1. Below
  // the slowest there is nothing to fall back to, and 2 gives index 0.
  EXPECT_EQ(FillSpeedList(&info, SpeedCodeOf(24), nullptr, 0xFFFFFFFFu), 1);
  EXPECT_EQ(FillSpeedList(&info, SpeedCodeOf(2), nullptr, 0xFFFFFFFFu), 0);
  // The last argument caps the list: with 16 as the limit 48 drops out, and the fastest of the two
  // left is index 1.
  EXPECT_EQ(FillSpeedList(&info, DWORD(-1), &codes, SpeedCodeOf(16)), 1);
  EXPECT_EQ(codes.size(), 2u);
  info.speedMask = 0;
  // Without speeds there is no index to give, hence -1, and the two codes left from the call
  // before must be cleared.
  EXPECT_EQ(FillSpeedList(&info, SpeedCodeOf(16), &codes, 0xFFFFFFFFu), -1);
  EXPECT_TRUE(codes.empty());
}

}  // namespace
