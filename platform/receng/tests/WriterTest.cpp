// The writer's modes on the simulated recorder: session at once with CD-Text, pregaps, indexes, ISRC
// and catalogue number (read back by outside tools), tracks of every kind written track at once in
// several sessions, copies on new discs, the recovery actions after a write error, DVD media and several
// recorders in one job.
#include <unistd.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "CdSector.h"
#include "EngineFixture.h"
#include "JobTreeBuilder.h"
#include "ToolRunner.h"
#include "cdtext.h"

namespace {

using testsupport::RunTool;

bool WriterHave(const char* tool) { return RunTool({"sh", "-c", std::string("command -v ") + tool}).status == 0; }

// Audio samples that differ from block to block.
std::string Pcm(int blocks, int seed) {
  std::string pcm(size_t(blocks) * 2352, 0);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = char((i * 7 + size_t(seed) * 31 + i / 2352) & 0xFF);
  return pcm;
}

// Blocks of 2048 bytes, each starting with its number.
std::string Data(int blocks, char fill) {
  std::string data(size_t(blocks) * 2048, fill);
  for (int b = 0; b < blocks; ++b) std::memcpy(&data[size_t(b) * 2048], &b, sizeof b);
  return data;
}

// What the callbacks saw and what they answer.
struct Calls {
  int newDiscs = 0, questions = 0, statuses = 0;
  std::vector<DWORD> actions;  // answers to the questions, in order (then cancel all)
  std::vector<DWORD> codes;
  std::vector<DWORD> allowed;
  std::function<bool()> onNewDisc;
  std::vector<std::vector<DWORD>> results;
};
Calls g_calls;

DWORD NewDisc(RECJOB_NEWDISC*) {
  ++g_calls.newDiscs;
  return g_calls.onNewDisc && g_calls.onNewDisc() ? 3 : 2;
}
DWORD WriterQuestion(RECJOB_ERROR* e) {
  g_calls.codes.push_back(e->code);
  g_calls.allowed.push_back(e->allowed);
  const size_t n = size_t(g_calls.questions++);
  return n < g_calls.actions.size() ? g_calls.actions[n] : 0x5;
}
DWORD WriterStatus(RECJOB_STATUS* s) {
  ++g_calls.statuses;
  g_calls.results.emplace_back(s->results, s->results + 2);
  return 1;
}

class WriterTest : public EngineFixture {
 protected:
  void SetUp() override {
    g_calls = Calls{};
    dir = testsupport::MakeTempDir("writer");
  }
  std::string File(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(testsupport::WriteFile(dir + "/" + name, bytes));
    return dir + "/" + name;
  }
  DWORD Execute(JobTreeBuilder& b, DWORD id = 0) {
    RECJOB_HEADER& h = b.Header(id);
    h.newDisc = NewDisc;
    h.question = WriterQuestion;
    h.status = WriterStatus;
    if (extra) extra(h);
    return Q9RE_ExecuteJob(&h);
  }
  _DISC_EX Info() {
    _DISC_EX* info = nullptr;
    DWORD status = 0;
    EXPECT_EQ(Q9RE_GetDiscInfo(1, &info, &status), 0u);
    return info ? *info : _DISC_EX{};
  }
  std::string ReadBack(LONG start, int blocks) {
    std::string out(size_t(blocks) * 2048, 0);
    _OPENREADPARAMS open{};
    open.kind = 2;
    EXPECT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
    for (int b = 0; b < blocks; b += 16) {
      const int n = std::min(16, blocks - b);
      EXPECT_EQ(Q9RE_ReadBlocks(&out[size_t(b) * 2048], DWORD(start + b), DWORD(n), DWORD(n) * 2048, nullptr), 0u);
    }
    Q9RE_CloseRead(nullptr);
    return out;
  }
  // Exports the disc with simdrive (the engine lets go of it first).
  std::string Export() {
    const std::string simdrive = testsupport::HelperDir() + "/../bench/simdrive";
    Q9RE_SelectRecorder(DWORD(-1));
    aspi::SetBuses({});
    EXPECT_EQ(RunTool({simdrive, "export", path, dir + "/out"}).status, 0);
    return dir + "/out";
  }
  void AudioDiscReadsBackByOutsideTools(bool raw);
  std::string dir;
  std::function<void(RECJOB_HEADER&)> extra;
};

// Two audio tracks with CD-Text, pre-emphasis, copy bits, a pregap, an index, ISRC and catalogue number,
// written at once from a cue sheet or raw, read back by cd-info, cdrdao and bchunk.
void WriterTest::AudioDiscReadsBackByOutsideTools(bool raw) {
  for (const char* tool : {"cdrdao", "bchunk"})
    if (!WriterHave(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string simdrive = testsupport::HelperDir() + "/../bench/simdrive";
  if (access(simdrive.c_str(), X_OK) != 0) GTEST_SKIP() << "simdrive not built";
  Insert(simrec::Medium::kCdR);
  cdtext::Block block;
  block.firstTrack = 1;
  block.lastTrack = 2;
  block.items = {{cdtext::kTitle, 0, "Album"}, {cdtext::kPerformer, 0, "Band"}, {cdtext::kTitle, 1, "One"},
                 {cdtext::kTitle, 2, "Two"}};
  std::vector<uint8_t> packs;
  ASSERT_EQ(cdtext::BuildPacks({block}, packs), cdtext::BuildError::kNone);
  const std::vector<uint8_t> rw = cdtext::PacksToSubchannel(packs.data(), packs.size());
  const std::string one = Pcm(300, 1), two = Pcm(225, 2);

  JobTreeBuilder b;
  RECJOB_DISC& disc = b.Disc();
  std::memcpy(disc.mcn, "4006381333931", 14);
  b.Session(1, 3).flags |= raw ? 0x08 : 0;
  b.Track(File("lead.rw", std::string(rw.begin(), rw.end())), DWORD(rw.size() / 96), 0, 10, 0);
  RECJOB_TRACK& t1 = b.Track(File("one.pcm", one), 300, 0, 7, 1);
  t1.flags |= 0x0001;  // pre-emphasis
  RECJOB_TRACK& t2 = b.Track(File("two.pcm", two), 225, 0, 7, 2);
  t2.flags |= 0x0200 | 0x0002 | 0x0800;
  t2.pregap = 75;
  std::memcpy(t2.isrc, "DEA123456789", 12);
  DWORD indexes[] = {0, 100};
  t2.indexes = indexes;
  t2.indexCount = 2;
  ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
  EXPECT_EQ(g_calls.questions, 0);
  const _DISC_EX info = Info();
  EXPECT_EQ(info.tracks, 2);
  EXPECT_EQ(info.nextWritable, -1);  // finalized
  ASSERT_NE(info.firstTrack, nullptr);
  ASSERT_NE(info.firstTrack->next, nullptr);
  EXPECT_EQ(info.firstTrack->next->start, 300 + 75);
  EXPECT_EQ(info.firstTrack->flags & 0x03, 0x03);        // pre-emphasis, copy prohibited
  EXPECT_EQ(info.firstTrack->next->flags & 0x03, 0x00);  // copy permitted
  const std::string preload = testsupport::HelperDir() + "/../bench/libsimdrive.so";
  if (WriterHave("cd-info") && access(preload.c_str(), R_OK) == 0) {  // CD-Text as a reader of the drive sees it
    setenv("SIMDRIVE_DISC", path.c_str(), 1);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    auto text = RunTool({"cd-info", "--no-device-info", "--no-cddb", "/dev/sr9"});
    unsetenv("LD_PRELOAD");
    unsetenv("SIMDRIVE_DISC");
    EXPECT_NE(text.out.find("TITLE: Two"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("PERFORMER: Band"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("4006381333931"), std::string::npos) << text.out;  // the catalogue number
  }

  const std::string out = Export();
  const std::string toc = testsupport::ReadFile(out + ".toc");
  for (const char* line : {"CATALOG \"4006381333931\"", "ISRC \"DEA123456789\"", "PRE_EMPHASIS", "COPY",
                           "START 00:01:00", "INDEX 00:01:25", "TITLE \"Two\""})
    EXPECT_NE(toc.find(line), std::string::npos) << line << "\n" << toc;
  auto shown = RunTool({"cdrdao", "show-toc", out + ".toc"});
  EXPECT_EQ(shown.status, 0) << shown.out;
  auto split = RunTool({"bchunk", "-w", out + ".bin", out + ".cue", dir + "/split"});
  ASSERT_EQ(split.status, 0) << split.out;
  const std::string back1 = testsupport::ReadFile(dir + "/split01.wav");
  const std::string back2 = testsupport::ReadFile(dir + "/split02.wav");
  ASSERT_GT(back1.size(), 44u);
  ASSERT_GT(back2.size(), 44u);
  EXPECT_TRUE(back1.compare(44, one.size(), one) == 0) << back1.size();
  // bchunk starts a track at its last index: track 2 from its index 2 on.
  EXPECT_TRUE(back2.substr(44) == two.substr(100 * 2352)) << back2.size();
  EXPECT_NE(testsupport::ReadFile(out + ".cue").find("FLAGS PRE"), std::string::npos);
}

TEST_F(WriterTest, AudioAtOnceWithCdTextPregapsIndexesIsrcAndCatalogue) { AudioDiscReadsBackByOutsideTools(false); }

TEST_F(WriterTest, AudioRawWithCdTextPregapsIndexesIsrcAndCatalogue) { AudioDiscReadsBackByOutsideTools(true); }

// A data track followed by audio tracks in one session ("mixed mode"), written at once from a cue sheet
// and raw: the data track ends with two seconds of post-gap and the audio after it gets its two seconds of
// pregap though the job gives neither, and readers of the drive and of the exported disc find the tracks
// where they were written.
class MixedModeTest : public WriterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MixedModeTest, DataThenAudioGetsThePregapOfAModeChange) {
  const bool raw = GetParam();
  Insert(simrec::Medium::kCdR);
  const std::string data = Data(100, 'd'), one = Pcm(300, 1), two = Pcm(200, 2);
  JobTreeBuilder b;
  b.Session(1, 3).flags |= raw ? 0x08 : 0;
  b.Track(File("data.iso", data), 100, 1, 0, 1);
  b.Track(File("one.pcm", one), 300, 0, 7, 2);
  b.Track(File("two.pcm", two), 200, 0, 7, 3);
  ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
  EXPECT_EQ(g_calls.questions, 0);
  const _DISC_EX info = Info();
  ASSERT_EQ(info.tracks, 3);
  const _DISC_TRACK_EX* t = info.firstTrack;
  EXPECT_TRUE(t->flags & 0x04);
  EXPECT_TRUE(ReadBack(t->start, 100) == data);
  EXPECT_TRUE(ReadBack(t->start + 100, 150) == std::string(150 * 2048, '\0'));  // the post-gap
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(t->next->start, 100 + 150 + 150);
  EXPECT_FALSE(t->next->flags & 0x04);
  ASSERT_NE(t->next->next, nullptr);
  EXPECT_EQ(t->next->next->start, 100 + 300 + 300);  // audio after audio: no pregap asked, none added
  // The Q position a reader finds with the head in the audio track's pregap and after its index 1, and in
  // the data track's post-gap.
  const receng::MmcDriver mmc(*device);
  for (const auto& [at, track, index, relative] :
       {std::tuple{350, 2, 0, -50}, {410, 2, 1, 10}, {50, 1, 1, 50}, {240, 1, 1, 240}}) {
    std::vector<BYTE> block(2352);
    ASSERT_EQ(mmc.Run({0xBE, 0, 0, 0, BYTE(at >> 8), BYTE(at), 0, 0, 1, 0x10, 0, 0}, receng::Dir::kIn, block.data(),
                      2352), 0u);
    BYTE q[16] = {};
    ASSERT_EQ(mmc.Run({0x42, 0, 0x40, 1, 0, 0, 0, 0, sizeof q, 0}, receng::Dir::kIn, q, sizeof q), 0u);
    EXPECT_EQ(q[6], track) << at;
    EXPECT_EQ(q[7], index) << at;
    EXPECT_EQ(LONG(DWORD(q[12]) << 24 | DWORD(q[13]) << 16 | DWORD(q[14]) << 8 | q[15]), relative) << at;
  }

  const std::string preload = testsupport::HelperDir() + "/../bench/libsimdrive.so";
  if (WriterHave("cd-info") && access(preload.c_str(), R_OK) == 0) {
    setenv("SIMDRIVE_DISC", path.c_str(), 1);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    auto shown = RunTool({"cd-info", "--no-device-info", "--no-cddb", "/dev/sr9"});
    unsetenv("LD_PRELOAD");
    unsetenv("SIMDRIVE_DISC");
    EXPECT_NE(shown.out.find("CD-DA"), std::string::npos) << shown.out;
    for (const char* row : {"  1: 00:02:00  000000 data", "  2: 00:07:25  000400 audio", "  3: 00:11:25  000700 audio"})
      EXPECT_NE(shown.out.find(row), std::string::npos) << row << "\n" << shown.out;
  }
  const std::string simdrive = testsupport::HelperDir() + "/../bench/simdrive";
  if (!WriterHave("cdrdao") || access(simdrive.c_str(), X_OK) != 0) GTEST_SKIP() << "cdrdao or simdrive missing";
  const std::string out = Export();
  auto toc = RunTool({"cdrdao", "show-toc", out + ".toc"});
  ASSERT_EQ(toc.status, 0) << toc.out;
  EXPECT_NE(testsupport::ReadFile(out + ".toc").find("START 00:02:00"), std::string::npos)
      << testsupport::ReadFile(out + ".toc");
}

INSTANTIATE_TEST_SUITE_P(AtOnceAndRaw, MixedModeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Raw" : "AtOnce"; });

// The post-gap in every write style, and none where the data track's image already ends with two seconds
// of empty blocks (an image padded by its maker).
TEST_F(WriterTest, PostgapOnlyWhereTheDataTrackImageLacksIt) {
  struct Case {
    const char* name;
    BYTE kind;
    DWORD flags;
    int blocks, padding;  // blocks of data, then empty blocks, in the image
    LONG audioStart;
  };
  // Track at once: the recorder adds two run-out blocks to the data track and writes the audio's pregap.
  for (const Case& c : {Case{"at once", 1, 0, 100, 0, 400}, Case{"at once, padded", 1, 0, 100, 150, 400},
                        Case{"at once, padding short of two seconds", 1, 0, 101, 149, 550},
                        Case{"raw", 1, 0x08, 100, 0, 400}, Case{"raw, padded", 1, 0x08, 100, 150, 400},
                        Case{"track at once", 2, 0, 100, 0, 402}, Case{"track at once, padded", 2, 0, 100, 150, 402}}) {
    SCOPED_TRACE(c.name);
    Insert(simrec::Medium::kCdR);
    const std::string data = Data(c.blocks, 'd') + std::string(size_t(c.padding) * 2048, '\0');
    JobTreeBuilder b;
    b.Session(c.kind, 3).flags |= c.flags;
    b.Track(File("data.iso", data), DWORD(c.blocks + c.padding), 1, 0, 1);
    b.Track(File("one.pcm", Pcm(100, 1)), 100, 0, 7, 2);
    ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
    const _DISC_EX info = Info();
    ASSERT_EQ(info.tracks, 2);
    EXPECT_EQ(info.firstTrack->next->start, c.audioStart);
    EXPECT_TRUE(ReadBack(c.audioStart - 300, 150) == std::string(150 * 2048, '\0'));  // the data track's end
  }
}

// Data fed through the read callback cannot be looked into: the host's word that it ends with its run-out
// (flag 0x2000) takes the place of the post-gap; without it the post-gap is written.
TEST_F(WriterTest, PostgapOnlyWhereTheFedDataTrackLacksIt) {
  static std::string fed;
  static size_t handedOut;
  struct Case { const char* name; BYTE kind; bool endsEmpty; LONG audioStart; };
  for (const Case& c : {Case{"at once, ends in its run-out", 1, true, 400}, Case{"at once", 1, false, 550},
                        Case{"track at once, ends in its run-out", 2, true, 402}, Case{"track at once", 2, false, 552}}) {
    SCOPED_TRACE(c.name);
    Insert(simrec::Medium::kCdR);
    fed = Data(100, 'd') + std::string(150 * 2048, '\0');
    handedOut = 0;
    JobTreeBuilder b;
    b.Session(c.kind, 3);
    RECJOB_TRACK& t = b.Track("", 250, 1, 0, 1);
    t.dataFile = nullptr;
    t.flags |= 0x0100 | (c.endsEmpty ? 0x2000 : 0);
    t.read = [](RECJOB_READ* r) -> DWORD {
      if (r->flags & 0x01) handedOut = 0;
      if (r->flags & 0x02) return 1;
      const size_t n = std::min<size_t>(r->requested, fed.size() - std::min(fed.size(), handedOut));
      std::memcpy(r->buffer, fed.data() + handedOut, n);
      handedOut += n;
      r->returned = DWORD(n);
      return 1;
    };
    b.Track(File("one.pcm", Pcm(100, 1)), 100, 0, 7, 2);
    ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
    const _DISC_EX info = Info();
    ASSERT_EQ(info.tracks, 2);
    EXPECT_EQ(info.firstTrack->next->start, c.audioStart);
  }
}

TEST_F(WriterTest, DataTracksWrittenRawInTwoSessionsReadBackAsWritten) {
  Insert(simrec::Medium::kCdR);
  const std::string mode1 = Data(60, 'r');
  std::string form1;  // subheader + 2048 bytes a block
  for (int k = 0; k < 30; ++k) form1 += std::string(8, '\0') + std::string(2048, char('a' + k % 26));
  JobTreeBuilder b;
  b.Session(1, 2).flags |= 0x08;
  b.Track(File("mode1.iso", mode1), 60, 1, 0, 1);
  b.Track(File("form1.bin", form1), 30, 2, 1, 2).flags |= 0x0200;
  b.tracks.back().pregap = 150;
  ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
  const _DISC_EX info = Info();
  EXPECT_EQ(info.tracks, 2);
  EXPECT_EQ(info.completeSessions, 1);
  EXPECT_GT(info.nextWritable, 0);  // left open for another session
  const _DISC_TRACK_EX* t = info.firstTrack;
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->flags & 0x04);
  EXPECT_TRUE(ReadBack(t->start, 60) == mode1);
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(t->next->start, 60 + 225);  // a change of data mode: three seconds of pregap
  EXPECT_TRUE(ReadBack(t->next->start, 1) == std::string(2048, 'a'));
  EXPECT_TRUE(ReadBack(t->next->start + 29, 1) == std::string(2048, char('a' + 29 % 26)));

  // A second session written raw after the first one's lead-out.
  const std::string more = Data(20, 's');
  JobTreeBuilder b2;
  b2.Session(1, 3).flags |= 0x08;
  b2.Track(File("more.iso", more), 20, 1, 0, 3);
  ASSERT_EQ(Execute(b2), 0u) << std::hex << b2.error.code;
  const _DISC_EX after = Info();
  EXPECT_EQ(after.tracks, 3);
  EXPECT_EQ(after.completeSessions, 2);
  EXPECT_EQ(after.nextWritable, -1);  // finalized
  const _DISC_TRACK_EX* third = after.firstTrack && after.firstTrack->next ? after.firstTrack->next->next : nullptr;
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->sessionNumber, 2);
  EXPECT_TRUE(ReadBack(third->start, 20) == more);
  // The medium keeps the sectors as the host made them: EDC and ECC included.
  const std::string simdrive = testsupport::HelperDir() + "/../bench/simdrive";
  if (access(simdrive.c_str(), X_OK) != 0) GTEST_SKIP() << "simdrive not built";
  const std::string bin = testsupport::ReadFile(Export() + ".bin");
  ASSERT_GE(bin.size(), 2352u);
  BYTE expected[2352];
  cdsector::EncodeMode1(0, reinterpret_cast<const BYTE*>(mode1.data()), expected);
  EXPECT_EQ(std::memcmp(bin.data(), expected, sizeof expected), 0);
}

TEST_F(WriterTest, SimulationAtOnceLeavesTheDiscBlank) {
  Insert(simrec::Medium::kCdR);
  JobTreeBuilder b;
  b.Session(1, 3);
  b.Track(File("one.pcm", Pcm(200, 1)), 200, 0, 7, 1);
  extra = [](RECJOB_HEADER& h) { h.testMode = 1; };
  ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
  EXPECT_EQ(Info().nextWritable, 0);
  EXPECT_EQ(Info().tracks, 0);
}

TEST_F(WriterTest, SessionsWithoutTracksOrRawTrackAtOnceAreRefused) {
  Insert(simrec::Medium::kCdR);
  struct Case {
    BYTE kind;
    DWORD flags;
    bool leadIn, audio;
  } cases[] = {{1, 0, true, false}, {1, 0x08, true, false},  // a lead-in alone
               {2, 0x08, false, true}};                        // raw is a way of writing at once
  for (const Case& c : cases) {
    JobTreeBuilder b;
    b.Session(c.kind, 3).flags |= c.flags;
    if (c.leadIn) b.Track(File("lead.rw", std::string(96 * 4, '\0')), 4, 0, 10, 0);
    if (c.audio) b.Track(File("one.pcm", Pcm(100, 1)), 100, 0, 7, 1);
    EXPECT_EQ(Execute(b), DWORD(RE_UNSUPPORTED)) << int(c.kind) << " " << c.flags;
  }
  EXPECT_EQ(Info().tracks, 0);
}

TEST_F(WriterTest, SimulationRawLeavesTheDiscBlank) {
  Insert(simrec::Medium::kCdR);
  JobTreeBuilder b;
  b.Session(1, 3).flags |= 0x08;
  b.Track(File("one.pcm", Pcm(200, 1)), 200, 0, 7, 1);
  extra = [](RECJOB_HEADER& h) { h.testMode = 1; };
  ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
  EXPECT_EQ(Info().nextWritable, 0);
  EXPECT_EQ(Info().tracks, 0);
}

TEST_F(WriterTest, TracksOfEveryKindInSessionsWrittenTrackAtOnce) {
  Insert(simrec::Medium::kCdR);
  const std::string mode1 = Data(40, 'm');
  std::string form1;  // subheader + 2048 bytes a block
  for (int k = 0; k < 30; ++k) form1 += std::string(8, '\0') + std::string(2048, char('a' + k % 26));
  JobTreeBuilder b;
  b.Session(2, 2);
  b.Track(File("audio.pcm", Pcm(100, 3)), 100, 0, 6, 1);  // audio, most significant byte first
  b.Track(File("form1.bin", form1), 30, 2, 1, 2);
  b.Session(2, 2);
  b.Track(File("mode1.iso", mode1), 40, 1, 0, 3);
  ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
  const _DISC_EX info = Info();
  EXPECT_EQ(info.tracks, 3);
  EXPECT_EQ(info.completeSessions, 2);
  const _DISC_TRACK_EX* t = info.firstTrack;
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->flags & 0x04);  // audio
  ASSERT_NE(t->next, nullptr);
  EXPECT_TRUE(t->next->flags & 0x04);
  EXPECT_TRUE(ReadBack(t->next->start, 1) == std::string(2048, 'a'));
  ASSERT_NE(t->next->next, nullptr);
  EXPECT_EQ(t->next->next->sessionNumber, 2);
  EXPECT_TRUE(ReadBack(t->next->next->start, 40) == mode1);
}

TEST_F(WriterTest, CopiesAskForANewDiscInBetween) {
  auto recorder = InsertHeld(simrec::Medium::kCdR);
  std::vector<std::string> discs;
  g_calls.onNewDisc = [&] {
    discs.push_back(testsupport::MakeTempDir("copy") + "/disc");
    std::string error;
    return simrec::DiscFile::Create(discs.back(), simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000), error) &&
           recorder->Load(discs.back(), error);
  };
  const std::string data = Data(50, 'c');
  JobTreeBuilder b;
  b.Session(2, 3);
  b.Track(File("d.iso", data), 50, 1, 0, 1);
  extra = [](RECJOB_HEADER& h) {
    h.copies = 2;
    h.testMode = 2;  // a simulation first, on the first disc
  };
  ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
  EXPECT_EQ(g_calls.newDiscs, 1);
  ASSERT_EQ(discs.size(), 1u);
  for (const std::string& disc : {path, discs[0]}) {
    simrec::DiscFile file;
    std::string error;
    ASSERT_TRUE(file.Open(disc, error)) << error;
    EXPECT_EQ(file.Disc().tracks.size(), 1u) << disc;
    EXPECT_TRUE(file.Disc().finalized) << disc;
  }
}

// A write error at block 40 of the first of two tracks, and what each recovery action leads to.
TEST_F(WriterTest, RecoveryActionsAfterAWriteError) {
  struct Case {
    DWORD action;
    DWORD code;        // of the job: 0 or the write error
    int newDiscs;
    size_t tracks;     // on the disc in the recorder at the end
    bool firstClosed;  // the first disc's session is closed
  };
  const Case cases[] = {
      {0x5, 1, 0, 1, false},      // cancel all
      {0x10005, 1, 0, 1, true},   // close this disc, then abort
      {0x10001, 0, 1, 2, true},   // finalize this disc, then try again
      {0x10003, 1, 0, 1, true},   // close this disc and go on with the next (there is none)
      {0x1, 0, 1, 2, false},      // discard this disc, then try again
      {0x3, 1, 0, 1, false},      // discard this disc and go on with the next
      {0x6, 1, 0, 2, false},      // skip to the next track
      {0x7, 0, 0, 3, false},      // write the track once again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    g_calls = Calls{};
    auto recorder = InsertHeld(simrec::Medium::kCdR);
    const std::string first = path;
    std::string current = path;
    g_calls.onNewDisc = [&] {
      current = testsupport::MakeTempDir("next") + "/disc";
      std::string error;
      return simrec::DiscFile::Create(current, simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000), error) &&
             recorder->Load(current, error);
    };
    simrec::Fault fault;
    fault.kind = simrec::FaultKind::kWriteError;
    fault.block = 40;
    recorder->InjectFault(fault);
    g_calls.actions = {c.action};
    JobTreeBuilder b;
    b.Session(2, 1);
    b.Track(File("a.iso", Data(64, 'a')), 64, 1, 0, 1);
    b.Track(File("b.iso", Data(32, 'b')), 32, 1, 0, 2);
    const DWORD code = Execute(b);
    ASSERT_EQ(g_calls.questions, 1);
    EXPECT_EQ(g_calls.allowed[0], 0x10007u);
    EXPECT_EQ(code, c.code ? g_calls.codes[0] : 0u) << std::hex << code;
    EXPECT_EQ(g_calls.newDiscs, c.newDiscs);
    simrec::DiscFile end, start;
    std::string error;
    ASSERT_TRUE(end.Open(current, error)) << error;
    ASSERT_TRUE(start.Open(first, error)) << error;
    EXPECT_EQ(end.Disc().tracks.size(), c.tracks);
    EXPECT_EQ(start.Disc().ClosedSessions() > 0, c.firstClosed);
    if (c.action == 0x7) {
      EXPECT_EQ(end.Disc().tracks[1].length, 64 + simrec::kRunOutBlocks);  // written whole the second time
    }
  }
}

TEST_F(WriterTest, DvdMediaInTheirWriteModes) {
  struct Case { simrec::Medium medium; BYTE kind, closing; bool closedAfter; };
  const Case cases[] = {
      {simrec::Medium::kDvdMinusR, 1, 3, true},
      {simrec::Medium::kDvdPlusR, 2, 2, true},
      {simrec::Medium::kDvdMinusRw, 2, 1, false},
      {simrec::Medium::kDvdPlusRw, 1, 3, true},  // written: formatted, one complete session
  };
  const std::string data = Data(300, 'v');
  for (const Case& c : cases) {
    SCOPED_TRACE(simrec::MediumName(c.medium));
    g_calls = Calls{};
    Insert(c.medium);
    JobTreeBuilder b;
    b.Session(c.kind, c.closing);
    b.Track(File("v.iso", data), 300, 1, 0, 1);
    ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
    EXPECT_TRUE(ReadBack(0, 300) == data);
    EXPECT_EQ(Info().completeSessions, c.closedAfter ? 1 : 0);
  }
}

// A DVD-R written at once (RESERVE TRACK, the writes, SYNCHRONIZE CACHE, then CLOSE TRACK and CLOSE
// SESSION) at a drive's pace: the drive finishes the disc when its reserved track is full and its cache
// flushed, the engine's closing commands that follow are taken as a drive takes them, and outside readers
// find one closed session holding the image.
TEST_F(WriterTest, DvdAtOnceIsClosedAndReadBackByOutsideTools) {
  for (const char* tool : {"xorriso", "isoinfo"})
    if (!WriterHave(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string bench = testsupport::HelperDir() + "/../bench";
  if (access((bench + "/simdrive").c_str(), X_OK) != 0 || access((bench + "/libsimdrive.so").c_str(), R_OK) != 0)
    GTEST_SKIP() << "simdrive or libsimdrive.so not built";
  ASSERT_TRUE(testsupport::WriteFile(dir + "/file.txt", "at once\n"));
  ASSERT_EQ(RunTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", dir + "/image.iso", "-V", "ATONCE", dir + "/file.txt"}).status, 0);
  const std::string image = testsupport::ReadFile(dir + "/image.iso");
  ASSERT_EQ(image.size() % 2048, 0u);
  const DWORD blocks = DWORD(image.size() / 2048);
  auto recorder = InsertHeld(simrec::Medium::kDvdMinusR);
  recorder->SetPace(0.05);  // the drive's closing keeps it busy while the engine's close comes
  JobTreeBuilder b;
  b.Session(1, 3);
  b.Track(dir + "/image.iso", blocks, 1, 0, 1);
  ASSERT_EQ(Execute(b), 0u) << std::hex << b.error.code;
  EXPECT_EQ(g_calls.questions, 0);
  EXPECT_EQ(Info().completeSessions, 1);
  EXPECT_TRUE(ReadBack(0, int(blocks)) == image);
  recorder.reset();

  Q9RE_SelectRecorder(DWORD(-1));
  aspi::SetBuses({});
  setenv("SIMDRIVE_DISC", path.c_str(), 1);
  setenv("LD_PRELOAD", (bench + "/libsimdrive.so").c_str(), 1);
  const testsupport::ToolOutput toc = RunTool({"xorriso", "-indev", "/dev/sr9", "-toc"});
  unsetenv("LD_PRELOAD");
  unsetenv("SIMDRIVE_DISC");
  EXPECT_NE(toc.out.find("is written , is closed"), std::string::npos) << toc.out;
  EXPECT_NE(toc.out.find("ATONCE"), std::string::npos) << toc.out;
  const std::string out = Export();
  EXPECT_NE(RunTool({"isoinfo", "-d", "-i", out + "-01.iso"}).out.find("Volume id: ATONCE"), std::string::npos);
}

// Two recorders on one bus take the same blocks; the one that fails keeps its code while the other
// finishes, and the job answers the failure.
TEST_F(WriterTest, SeveralRecordersTakeOneStream) {
  std::vector<std::string> paths;
  std::vector<std::shared_ptr<simrec::SimRecorder>> units;
  for (int k = 0; k < 2; ++k) {
    paths.push_back(testsupport::MakeTempDir("two") + "/disc");
    std::string error;
    ASSERT_TRUE(simrec::DiscFile::Create(paths.back(), simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000), error));
    units.push_back(std::make_shared<simrec::SimRecorder>());
    ASSERT_TRUE(units.back()->Load(paths.back(), error)) << error;
  }
  simrec::Fault fault;
  fault.kind = simrec::FaultKind::kWriteError;
  fault.block = 20;
  units[1]->InjectFault(fault);
  aspi::SetBuses({aspi::MakeSimulatedBus(units)});
  int count = 0;
  ASSERT_NE(Q9RE_GetAvailRecorder(&count), nullptr);
  ASSERT_EQ(count, 2);
  static DWORD ids[] = {0x0000, 0x0100};
  // Data from the host through the read callback: counted to show it is read once.
  static std::string data;
  static size_t handedOut;
  data = Data(80, 'r');
  handedOut = 0;
  JobTreeBuilder b;
  b.Session(2, 2);
  RECJOB_TRACK& t = b.Track("", 80, 1, 0, 1);
  t.dataFile = nullptr;
  t.flags |= 0x0100;
  t.read = [](RECJOB_READ* r) -> DWORD {
    if (r->flags & 0x02) return 1;
    const size_t n = std::min<size_t>(r->requested, data.size() - std::min(data.size(), handedOut));
    std::memcpy(r->buffer, data.data() + handedOut, n);
    handedOut += n;
    r->returned = DWORD(n);
    return 1;
  };
  extra = [](RECJOB_HEADER& h) {
    h.recorderIds = ids;
    h.recorderCount = 2;
  };
  // The second recorder's failure fails the job, though the first wrote the whole track.
  EXPECT_EQ(Execute(b) & 0xFF00FFFF, 0x73000C00u) << std::hex << b.error.code;
  EXPECT_EQ(handedOut, data.size());  // read once for both
  EXPECT_EQ(g_calls.questions, 0);
  ASSERT_FALSE(g_calls.results.empty());
  EXPECT_EQ(g_calls.results.back()[0], 0u);
  EXPECT_EQ(g_calls.results.back()[1] & 0xFF00FFFF, 0x73000C00u);  // write error
  simrec::DiscFile good;
  std::string error;
  ASSERT_TRUE(good.Open(paths[0], error));
  ASSERT_EQ(good.Disc().tracks.size(), 1u);
  EXPECT_GE(good.Disc().tracks[0].length, 80);
}

}  // namespace
