#include <gtest/gtest.h>

#include "AppSettings.h"
#include "DocTestJobs.h"
#include "MessageService.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

using namespace doctest;

namespace {

struct Rec {
  WORD mode;
  DWORD length;
  DWORD flags;
  WORD dataMode;
};

std::vector<ZEB_TRACKINFO> Table(std::initializer_list<Rec> recs) {
  std::vector<ZEB_TRACKINFO> table(recs.size() + 1);
  size_t i = 0;
  for (const Rec& r : recs) {
    InitTrackRecord(&table[i]);
    table[i].wTrackMode = r.mode;
    table[i].dwLength = r.length;
    table[i].dwFlags = r.flags;
    table[i].wDataMode = r.dataMode;
    ++i;
  }
  InitTrackRecord(&table[i]);
  return table;
}

TEST(TrackSize, SessionOverheadsDiscsAndUnknownLengths) {
  constexpr DWORD U = kUnknownLength;
  struct Case {
    const char* what;
    std::vector<ZEB_TRACKINFO> table;
    int disc;
    ULONGLONG blocks;
    BOOL unknown;
    int discs;
  };
  const Case cases[] = {
      {"plain", Table({{0, 1000, 0, 6}, {0, 2000, 0, 6}}), 1, 3000, FALSE, 1},
      {"one session mark", Table({{1, 1000, 0, 0}, {0, 2000, TF_SESSION, 6}}), 1, 3000 + 18450, FALSE, 1},
      {"two session marks", Table({{1, 1000, TF_SESSION, 0}, {0, 2000, TF_SESSION, 6}}), 1, 3000 + 18450 + 6750,
       FALSE, 1},
      {"lead-in skipped", Table({{1, 1000, 0, 0}, {1, 500, TF_LEADIN | TF_SESSION, 0}}), 1, 1000, FALSE, 1},
      {"unknown counts 300", Table({{1, U, 0, 0}, {0, 100, 0, 6}}), 1, 400, TRUE, 1},
      {"not final", Table({{1, 100, TF_UNKNOWNLEN, 0}}), 1, 100, TRUE, 1},
      {"disc 1 of 2", Table({{1, 1000, TF_SESSION, 0}, {1, 5000, TF_NEWDISC | TF_SESSION, 0}}), 1, 19450, FALSE,
       2},
      {"disc 2 restarts at 18450", Table({{1, 1000, TF_SESSION, 0}, {1, 5000, TF_NEWDISC | TF_SESSION, 0}}), 2,
       23450, FALSE, 2},
      {"largest disc", Table({{1, 9000, 0, 0}, {1, 5000, TF_NEWDISC, 0}, {1, 7000, TF_NEWDISC, 0}}), -1, 9000,
       FALSE, 3},
      {"largest is the last", Table({{1, 100, 0, 0}, {1, 5000, TF_NEWDISC, 0}}), -1, 5000, FALSE, 2},
  };
  for (const Case& c : cases) {
    TRACKSIZE size{};
    size.dwSize = sizeof(size);
    size.pTable = const_cast<ZEB_TRACKINFO*>(c.table.data());
    size.nDisc = c.disc;
    size.nEnd = int(c.table.size()) - 1;
    EXPECT_TRUE(CalcTrackRunSize(&size));
    EXPECT_EQ(size.qwBlocks, c.blocks) << c.what;
    EXPECT_EQ(size.bUnknownLength, c.unknown) << c.what;
    EXPECT_EQ(size.nDiscs, c.discs) << c.what;
  }
  // Byte totals beyond 4 GiB are kept whole; mode 2 counts 2324 bytes a block.
  auto big = Table({{1, 1000000, 0, 0}, {1, 1000000, 0, 0}, {1, 1000000, 0, 0}, {2, 10, 0, 2}});
  TRACKSIZE size{};
  size.pTable = big.data();
  size.nDisc = 1;
  size.nEnd = 4;
  CalcTrackRunSize(&size);
  EXPECT_EQ(size.qwBytes, 3ull * 1000000 * 2048 + 10 * 2324);
  int unknown = -1;
  DWORD low = 0;
  EXPECT_EQ(GetTrackRunSize(big.data(), 4, 0, &unknown, &low, 1, 0), 3000010u);
  EXPECT_EQ(low, DWORD(size.qwBytes));
  EXPECT_EQ(unknown, 0);
}

TEST(TrackSize, ImageFileBlocks) {
  const std::string file = testsupport::MakeTempDir("img") + "/track.bin";
  ASSERT_TRUE(testsupport::WriteFile(file, std::string(2324 * 10, 'x')));
  struct Case {
    WORD dataMode;
    BYTE subMode;
    DWORD flags;
    DWORD pregap;
    DWORD blocks;
  };
  for (const Case& c : {Case{2, 0, 0, 0, 10}, {0, 0, 0, 0, 12}, {2, 1, 0, 0, 10}, {6, 2, 0, 0, 10},
                        {2, 0, TF_PREGAPINFILE, 3, 7}, {2, 0, TF_PREGAPINFILE, 11, 10}}) {
    ZEB_TRACKINFO t;
    InitTrackRecord(&t);
    t.wDataMode = c.dataMode;
    t.bSubMode = c.subMode;
    t.dwFlags = c.flags;
    t.dwPregap = c.pregap;
    EXPECT_TRUE(GetImageFileBlocks(&t, file.c_str()));
    EXPECT_EQ(t.dwLength, c.blocks) << c.dataMode << "/" << int(c.subMode) << "/" << c.pregap;
  }
  ZEB_TRACKINFO t;
  InitTrackRecord(&t);
  t.dwLength = 77;
  EXPECT_FALSE(GetImageFileBlocks(&t, (file + ".missing").c_str()));
  t.dwFlags = TF_OTF;
  EXPECT_TRUE(GetImageFileBlocks(&t, file.c_str()));
  EXPECT_TRUE(GetImageFileBlocks(&t, nullptr));
  EXPECT_EQ(t.dwLength, 77u);
  t.dwFlags = 0;
  t.wDataMode = 12;
  EXPECT_FALSE(GetImageFileBlocks(&t, file.c_str()));
}

class TrackTable : public ::testing::Test {
 protected:
  CCDJob* Make(const char* id, const char* data = "") {
    CCDJob* job = CreateJob(FindProjectType(id), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
    if (job) static_cast<CTestJob*>(job)->data = data;
    return job;
  }
  int Rebuild() {
    ZEB_TRACKINFO* table = nullptr;
    int n = doc.GetTracks(&table, FALSE, 0);
    EXPECT_EQ(table, GetTrackTable());
    return n;
  }
  std::vector<std::string> Order() {
    std::vector<std::string> out;
    for (CCDJob* j : doc.Jobs()) out.push_back(static_cast<CTestJob*>(j)->data);
    return out;
  }
  TestTypes types;
  TestHost host;
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
};

TEST_F(TrackTable, OrderCheck) {
  struct Case {
    const char* what;
    std::vector<ZEB_TRACKINFO> table;
    BOOL ok;
  };
  const Case cases[] = {
      {"data before audio", Table({{1, 1, 0, 0}, {2, 1, 0, 0}, {0, 1, 0, 0}}), TRUE},
      {"audio before data", Table({{0, 1, 0, 0}, {1, 1, 0, 0}}), FALSE},
      {"audio then data in a new session", Table({{0, 1, 0, 0}, {1, 1, TF_SESSION, 0}}), TRUE},
      {"audio then data on a new disc", Table({{0, 1, 0, 0}, {1, 1, TF_NEWDISC, 0}}), TRUE},
      {"XA before CD-ROM", Table({{3, 1, 0, 0}, {1, 1, 0, 0}}), FALSE},
      {"unknown mode skipped", Table({{1, 1, 0, 0}, {0xFFFF, 1, 0, 0}, {1, 1, 0, 0}}), TRUE},
      {"lead-in skipped", Table({{1, 1, 0, 0}, {0, 1, TF_LEADIN, 0}, {1, 1, 0, 0}}), TRUE},
      {"two file systems", Table({{1, 1, TF_FILESYS, 0}, {1, 1, TF_FILESYS, 0}}), FALSE},
      {"first job not first", Table({{1, 1, 0, 0}, {1, 1, TF_FIRSTJOB, 0}}), FALSE},
      {"last job not last", Table({{1, 1, TF_LASTJOB, 0}, {1, 1, 0, 0}}), FALSE},
      {"first and last in place", Table({{1, 1, TF_FIRSTJOB, 0}, {1, 1, TF_LASTJOB, 0}}), TRUE},
  };
  for (const Case& c : cases) {
    std::vector<ZEB_TRACKINFO*> records;
    for (size_t i = 0; i + 1 < c.table.size(); ++i) records.push_back(const_cast<ZEB_TRACKINFO*>(&c.table[i]));
    EXPECT_EQ(doc.CheckTrackOrder(records.data(), int(records.size())), c.ok) << c.what;
  }
}

TEST_F(TrackTable, RebuildAnnotatesEveryRecordAndClampsTheFill) {
  Specs()["TAUDIO"].tracks = {TrackSpec{}, TrackSpec{TM_CDDA, 500, TF_LEADIN, 6}, TrackSpec{}};
  Specs()["TVIDEO"].countAnswer = 1;  // counts one, then answers three
  Specs()["TVIDEO"].tracks = {TrackSpec{TM_CDXA, 10, TF_SESSION, 2}, TrackSpec{}, TrackSpec{}};
  CCDJob* audio = Make("TAUDIO", "a");
  CCDJob* video = Make("TVIDEO", "v");
  CCDJob* last = Make("TAUDIO", "b");
  doc.m_pProjectType = FindProjectType("TVIDEO");
  EXPECT_EQ(doc.GetTracks(nullptr, FALSE, 0), 7);
  ASSERT_EQ(Rebuild(), 7);
  ZEB_TRACKINFO* t = GetTrackTable();
  for (int i = 0; i < 7; ++i) {
    EXPECT_NE(t[i].pJob, nullptr) << i;
    EXPECT_EQ(t[i].dwTableIndex, DWORD(i));
    EXPECT_EQ(t[i].pTypeInfo, t[i].pJob->m_pTypeInfo);
  }
  EXPECT_EQ(t[7].pJob, nullptr);
  EXPECT_EQ(t[7].wSize, sizeof(ZEB_TRACKINFO));
  // The lead-in record takes no track number.
  EXPECT_EQ(audio->m_nFirstTrackNumber, 1);
  EXPECT_EQ(video->m_nFirstTrackNumber, 3);
  EXPECT_EQ(video->m_nTrackCount, 1);
  EXPECT_EQ(last->m_pFirstTrack, &t[4]);
  EXPECT_EQ(last->m_nFirstTrackNumber, 4);
  EXPECT_EQ(doc.m_pMainTrack, &t[3]);
  EXPECT_EQ(doc.m_nMainTrackIndex, 4);
  // Audio then a data session: CD-Extra, not multi-session.
  EXPECT_FALSE(doc.m_bMultiSession);
  Specs()["TAUDIO"].tracks[2].flags = TF_SESSION;
  Rebuild();
  EXPECT_TRUE(doc.m_bMultiSession);
  // Request bit 0x20 hands out the last table without a rebuild.
  ZEB_TRACKINFO* again = nullptr;
  EXPECT_EQ(doc.GetTracks(&again, TRUE, 0x20), 7);
  EXPECT_EQ(again, GetTrackTable());
  EXPECT_EQ(again[0].dwRequest, 0u);
}

TEST_F(TrackTable, NewDiscRestartsNumberingAndFlagsAreCollected) {
  Specs()["TAUDIO"].tracks = {TrackSpec{}, TrackSpec{TM_CDDA, 10, TF_NEWDISC | TF_DSCCHG, 6},
                              TrackSpec{TM_CDDA, 10, TF_PREGAP, 6}};
  Make("TAUDIO", "a");
  CCDJob* second = Make("TVIDEO", "v");
  Rebuild();
  EXPECT_EQ(second->m_nFirstTrackNumber, 2);
  EXPECT_TRUE(doc.m_bDiscChange);
  EXPECT_TRUE(doc.m_bPregap);  // a pregap other than 150
  EXPECT_FALSE(doc.m_bCacheWithDao);
  Specs()["TAUDIO"].tracks[1].flags = 0;
  Specs()["TAUDIO"].tracks[2].flags = TF_UNKNOWNLEN;
  Rebuild();
  EXPECT_EQ(second->m_nFirstTrackNumber, 4);
  EXPECT_FALSE(doc.m_bDiscChange);
  EXPECT_FALSE(doc.m_bPregap);
  EXPECT_TRUE(doc.m_bCacheWithDao) << "a length known only once the track is made";
  Specs()["TAUDIO"].tracks[2].flags = 0;
  Rebuild();
  EXPECT_FALSE(doc.m_bCacheWithDao);
}

TEST_F(TrackTable, WritePathOrder) {
  CCDJob* a = Make("TAUDIO", "a");
  CCDJob* v = Make("TVIDEO", "v");
  CCDJob* b = Make("TAUDIO", "b");
  DWORD status = 99;
  EXPECT_EQ(doc.PrepareBuildJobs(64, &status), nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(GetTrackTable()[0].dwRequest, 64u);  // the table is rebuilt with the request word
  Specs()["TVIDEO"].prepareAnswer = 0x3;
  EXPECT_EQ(doc.PrepareBuildJobs(1, &status), v);
  EXPECT_EQ(status, 0x3u);
  EXPECT_EQ(static_cast<CTestJob*>(b)->calls, std::vector<std::string>{"PrepareBuild 64"});  // not asked again
  doc.DiscardJobs();
  EXPECT_EQ(static_cast<CTestJob*>(a)->calls,
            (std::vector<std::string>{"PrepareBuild 64", "PrepareBuild 1", "Discard"}));
  EXPECT_EQ(static_cast<CTestJob*>(b)->calls.back(), "Discard");
}

TEST_F(TrackTable, WriteSettingsOptionsApply) {
  static ZEB_TRACKOPTION option{};
  option.dwKind = TOK_WRITE_SETTINGS;
  option.write.dwSettings = TOS_DAO_ON | TOS_SPEED | TOS_TEST_ONLY;
  option.write.dwMask = TOS_DAO_ON | TOS_SPEED;
  option.write.dwSpeed = 16;
  GetAppSettings().m_dao = FALSE;
  GetAppSettings().m_testOnly = FALSE;
  // A job whose record carries the option.
  class WithOption : public CTestJob {
   public:
    WORD GetTracks(ZEB_TRACKINFO* records, int first) override {
      WORD n = CTestJob::GetTracks(records, first);
      if (records) records[0].pOptions = &option;
      return n;
    }
  };
  SetJobMaker(JobClass::Dll, [] { return new WithOption; });
  Make("TVIDEO");
  doc.m_pProjectType = nullptr;
  Rebuild();
  EXPECT_TRUE(GetAppSettings().m_dao);
  EXPECT_EQ(GetAppSettings().m_speed, 16);
  EXPECT_FALSE(GetAppSettings().m_testOnly);  // set in the settings word but not in the mask
  EXPECT_EQ(doc.m_dwFixedSettings, DWORD(TOS_DAO_ON | TOS_SPEED));
}

TEST_F(TrackTable, InsertLimitsAndMoves) {
  Specs()["TAUDIO"].tracks.assign(98, TrackSpec{});
  Make("TAUDIO", "a");
  ASSERT_EQ(Rebuild(), 98);
  ZEB_TRACKINFO audio;
  InitTrackRecord(&audio);
  ZEB_TRACKINFO data = audio;
  data.wTrackMode = TM_CDROM;
  EXPECT_TRUE(doc.CanInsertTrack(&audio, 98));
  EXPECT_FALSE(doc.CanInsertTrack(&audio, 50));  // inside a job
  EXPECT_FALSE(doc.CanInsertTrack(&data, 98));   // data after audio
  EXPECT_TRUE(doc.CanInsertTrack(&data, 0));
  Specs()["TAUDIO"].tracks.push_back(TrackSpec{});
  Rebuild();
  EXPECT_FALSE(doc.CanInsertTrack(&audio, 99));  // 99 tracks already
  Specs()["TAUDIO"].tracks.back().flags = TF_LEADIN;
  Rebuild();
  EXPECT_TRUE(doc.CanInsertTrack(&audio, 99));  // a lead-in record is no track

  doc.DeleteContents();
  Specs()["TAUDIO"].tracks.assign(1, TrackSpec{});
  Make("TAUDIO", "a");
  Make("TAUDIO", "b");
  Make("TAUDIO", "c");
  Rebuild();
  int first[] = {0, -1};
  EXPECT_EQ(doc.MoveTracksUp(first, FALSE), -1);
  int same[] = {1, -1};
  EXPECT_EQ(doc.MoveTracks(same, 1, FALSE), -1);  // nothing would move
  int down[] = {0, -1};
  EXPECT_EQ(doc.MoveTracksDown(down, TRUE), 1);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(doc.MoveTracksDown(down, FALSE), 1);
  EXPECT_EQ(Order(), (std::vector<std::string>{"b", "a", "c"}));
  Rebuild();
  int lastUp[] = {2, -1};
  EXPECT_EQ(doc.MoveTracksUp(lastUp, FALSE), 1);
  EXPECT_EQ(Order(), (std::vector<std::string>{"b", "c", "a"}));
  Rebuild();
  int bad[] = {7, -1};
  EXPECT_EQ(doc.MoveTracks(bad, 0, FALSE), -1);
  // A move that would put audio before data is refused.
  Specs()["TVIDEO"].tracks[0] = TrackSpec{TM_CDROM, 10, 0, 0};
  doc.DeleteContents();
  Make("TVIDEO", "d");
  Make("TAUDIO", "a");
  Rebuild();
  int audioUp[] = {1, -1};
  EXPECT_EQ(doc.MoveTracksUp(audioUp, TRUE), -1);
}

}  // namespace
