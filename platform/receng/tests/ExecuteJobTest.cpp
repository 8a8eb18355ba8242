// A data track written track at once onto a blank CD-R through the job tree and its callbacks, read back
// by outside tools from the simulated disc.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineFixture.h"
#include "ToolRunner.h"
#include "recjob.h"

namespace {

using testsupport::RunTool;

// The image the read callback hands out, and what the callbacks saw.
struct Feed {
  std::string image;
  size_t offset = 0;
  int opens = 0, reads = 0, releases = 0, statuses = 0, questions = 0;
  DWORD firstTotalDone = 0xFFFFFFFF, lastTotalDone = 0;
  int simulationStatuses = 0, passStarts = 0, restarts = 0;
  int cancelAfterStatuses = -1;
  DWORD questionCode = 0, questionBlock = 0, questionAllowed = 0;
  // What the recorder's record named when the track was opened.
  const RECJOB_HEADER* header = nullptr;
  bool records = false;
  DWORD features = 0;
  RECENG_MEDIUM medium{};
};
Feed g_feed;

DWORD OpenTrack(RECJOB_TRACK*) {
  const _q9recengdevice* d = g_feed.header ? g_feed.header->recorder : nullptr;
  if (d && d->jobInfo && d->jobMedium) {
    g_feed.records = true;
    g_feed.features = d->jobInfo->features;
    g_feed.medium = *d->jobMedium;
  }
  return ++g_feed.opens, 0;
}
DWORD ReadTrack(RECJOB_READ* r) {
  if (r->flags & 0x02) return ++g_feed.releases, 1;
  if (r->continuation == 0) g_feed.offset = 0;
  if (r->flags & 0x01) ++g_feed.restarts;
  ++g_feed.reads;
  const size_t n = std::min<size_t>(r->requested, g_feed.image.size() - g_feed.offset);
  std::memcpy(r->buffer, g_feed.image.data() + g_feed.offset, n);
  g_feed.offset += n;
  r->returned = DWORD(n);
  return 1;
}
DWORD Status(RECJOB_STATUS* s) {
  if (g_feed.statuses++ == 0) g_feed.firstTotalDone = s->totalDone;
  g_feed.lastTotalDone = s->totalDone;
  if (s->flags & 0x04) ++g_feed.simulationStatuses;
  if (s->totalDone == 0) ++g_feed.passStarts;
  EXPECT_NE(s->bufferSize, 0u);
  return g_feed.statuses == g_feed.cancelAfterStatuses ? 0 : 1;
}
DWORD Question(RECJOB_ERROR* e) {
  ++g_feed.questions;
  g_feed.questionCode = e->code;
  g_feed.questionBlock = e->block;
  g_feed.questionAllowed = e->allowed;
  EXPECT_NE(e->message[0], 0);
  return 0x5;
}

bool HaveJobTool(const char* tool) { return RunTool({"sh", "-c", std::string("command -v ") + tool}).status == 0; }

class ExecuteJobTest : public EngineFixture {
 protected:
  void SetUp() override {
    g_feed = Feed{};
    dir = testsupport::MakeTempDir("job");
  }
  // A small ISO 9660 image made by xorriso.
  void MakeImage() {
    ASSERT_EQ(RunTool({"mkdir", "-p", dir + "/src"}).status, 0);
    content = std::string(300000, 'a') + "end";
    ASSERT_TRUE(testsupport::WriteFile(dir + "/src/first.txt", content));
    ASSERT_EQ(RunTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", dir + "/s1.iso", "-V", "FIRST", "-R", dir + "/src"}).status, 0);
    g_feed.image = testsupport::ReadFile(dir + "/s1.iso");
    ASSERT_EQ(g_feed.image.size() % 2048, 0u);
  }
  DWORD Run(BYTE closing, DWORD length, BYTE testMode = 0) {
    track = RECJOB_TRACK{};
    track.size = sizeof track;
    track.flags = 0x100;
    track.read = ReadTrack;
    track.open = OpenTrack;
    track.length = length;
    track.number = 1;
    track.trackMode = 1;
    session = RECJOB_SESSION{};
    session.size = sizeof session;
    session.kind = 2;
    session.closing = closing;
    session.tracks = 1;
    session.firstTrack = &track;
    disc = RECJOB_DISC{};
    disc.size = sizeof disc;
    disc.sessions = 1;
    disc.firstSession = &session;
    error = RECJOB_ERROR{};
    error.size = 560;
    header = RECJOB_HEADER{};
    header.size = sizeof header;
    header.recorderId = PackedRecorderId(*device);
    header.copies = 1;
    header.testMode = testMode;
    header.discs = 1;
    header.firstDisc = &disc;
    header.error = &error;
    header.status = Status;
    header.question = Question;
    g_feed.header = &header;
    return Q9RE_ExecuteJob(&header);
  }
  _DISC_EX Info() {
    _DISC_EX* info = nullptr;
    DWORD status = 0;
    EXPECT_EQ(Q9RE_GetDiscInfo(1, &info, &status), 0u);
    return info ? *info : _DISC_EX{};
  }
  std::string dir, content;
  RECJOB_TRACK track{};
  RECJOB_SESSION session{};
  RECJOB_DISC disc{};
  RECJOB_ERROR error{};
  RECJOB_HEADER header{};
};

TEST_F(ExecuteJobTest, WritesADataTrackThatOutsideToolsReadBack) {
  for (const char* tool : {"xorriso", "osirrox", "isoinfo"})
    if (!HaveJobTool(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string simdrive = testsupport::HelperDir() + "/../bench/simdrive";
  if (access(simdrive.c_str(), X_OK) != 0) GTEST_SKIP() << "simdrive not built";
  MakeImage();
  Insert(simrec::Medium::kCdR);
  const DWORD blocks = DWORD(g_feed.image.size() / 2048);
  ASSERT_EQ(Run(2, blocks), 0u) << std::hex << error.code;
  EXPECT_EQ(error.code, 0u);
  EXPECT_EQ(header.recorder, device);
  EXPECT_EQ(g_feed.opens, 1);
  EXPECT_EQ(g_feed.releases, 1);
  EXPECT_EQ(g_feed.firstTotalDone, 0u);  // every pass starts at 0
  EXPECT_EQ(g_feed.lastTotalDone, blocks);
  EXPECT_EQ(g_feed.questions, 0);
  const _DISC_EX info = Info();
  EXPECT_EQ(info.tracks, 1);
  EXPECT_GT(info.nextWritable, LONG(blocks));  // the session is closed, the disc open for another

  Q9RE_SelectRecorder(DWORD(-1));
  aspi::SetBuses({});
  ASSERT_EQ(RunTool({simdrive, "export", path, dir + "/out"}).status, 0);
  const std::string exported = testsupport::ReadFile(dir + "/out-01.iso");
  ASSERT_GE(exported.size(), g_feed.image.size());
  EXPECT_TRUE(exported.compare(0, g_feed.image.size(), g_feed.image) == 0);
  EXPECT_NE(RunTool({"isoinfo", "-d", "-i", dir + "/out-01.iso"}).out.find("Volume id: FIRST"), std::string::npos);
  ASSERT_EQ(RunTool({"osirrox", "-indev", dir + "/out-01.iso", "-extract", "/first.txt", dir + "/back.txt"}).status, 0);
  EXPECT_EQ(testsupport::ReadFile(dir + "/back.txt"), content);
}

TEST_F(ExecuteJobTest, LeavesTheSessionOpenWhenAsked) {
  Insert(simrec::Medium::kCdR);
  g_feed.image = std::string(64 * 2048, 'x');
  ASSERT_EQ(Run(1, 64), 0u);
  const _DISC_EX info = Info();
  EXPECT_EQ(info.tracks, 1);
  EXPECT_LT(info.completeSessions, info.sessions);
  std::vector<BYTE> block(2048);
  _OPENREADPARAMS open{};
  open.kind = 2;
  ASSERT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
  ASSERT_EQ(Q9RE_ReadBlocks(block.data(), 63, 1, 2048, nullptr), 0u);
  Q9RE_CloseRead(nullptr);
  EXPECT_EQ(block[2047], 'x');
}

TEST_F(ExecuteJobTest, SimulationWritesNothingAndPrecedesTheWrite) {
  Insert(simrec::Medium::kCdR);
  g_feed.image = std::string(64 * 2048, 'x');
  ASSERT_EQ(Run(2, 64, 1), 0u);  // simulate only
  EXPECT_GT(g_feed.simulationStatuses, 0);
  EXPECT_EQ(g_feed.statuses, g_feed.simulationStatuses);
  EXPECT_EQ(Info().tracks, 0);
  EXPECT_EQ(Info().nextWritable, 0);

  g_feed = Feed{};
  g_feed.image = std::string(64 * 2048, 'y');
  ASSERT_EQ(Run(3, 64, 2), 0u);  // simulate, then write and finalize
  EXPECT_EQ(g_feed.passStarts, 2);  // each pass starts at 0
  EXPECT_EQ(g_feed.restarts, 1);    // the write pass asks for the track from its start
  EXPECT_EQ(g_feed.releases, 2);
  EXPECT_GT(g_feed.statuses, g_feed.simulationStatuses);
  const _DISC_EX info = Info();
  EXPECT_EQ(info.tracks, 1);
  EXPECT_EQ(info.nextWritable, -1);
}

TEST_F(ExecuteJobTest, AppendsASessionAtTheNextWritableAddress) {
  Insert(simrec::Medium::kCdR);
  g_feed.image = std::string(64 * 2048, 'x');
  ASSERT_EQ(Run(2, 64), 0u);
  const LONG second = Info().nextWritable;
  ASSERT_GT(second, 64);
  ASSERT_EQ(Run(2, 64), 0u);
  const _DISC_EX info = Info();
  ASSERT_EQ(info.tracks, 2);
  ASSERT_NE(info.firstTrack->next, nullptr);
  EXPECT_EQ(info.firstTrack->next->start, second);
  EXPECT_EQ(info.firstTrack->next->sessionNumber, 2);
  EXPECT_EQ(info.completeSessions, 2);
}

TEST_F(ExecuteJobTest, DeviceErrorsAskTheQuestionAndEndTheJob) {
  auto recorder = InsertHeld(simrec::Medium::kCdR);
  simrec::Fault fault;
  fault.kind = simrec::FaultKind::kWriteError;
  fault.block = 40;
  recorder->InjectFault(fault);
  g_feed.image = std::string(64 * 2048, 'x');
  const DWORD code = Run(2, 64);
  EXPECT_EQ(code & 0xFF00FFFF, 0x73000C00u);  // medium error: write error
  EXPECT_EQ(error.code, code);
  EXPECT_EQ(g_feed.questions, 1);
  EXPECT_EQ(g_feed.questionCode, code);
  EXPECT_EQ(g_feed.questionAllowed, 0x10007u);  // every action of a track written at once
  EXPECT_EQ(g_feed.questionBlock, 40u);  // the block that failed, not the start of its write
  EXPECT_EQ(g_feed.releases, 1);

  simrec::Fault underrun;
  underrun.kind = simrec::FaultKind::kBufferUnderrun;
  auto again = InsertHeld(simrec::Medium::kCdR);
  again->InjectFault(underrun);
  g_feed = Feed{};
  g_feed.image = std::string(64 * 2048, 'x');
  EXPECT_EQ(Run(2, 64), RE_BUFFER_UNDERRUN);
  EXPECT_EQ(error.code2 & 0xFF00FFFF, 0x73000C09u);
}

// Drives answer BUSY now and then, and NOT READY (long write in progress, operation in progress) while
// their buffer is full or while they close a track: the write waits and completes.
TEST_F(ExecuteJobTest, BusyAndLongWriteAnswersAreWaitedOut) {
  std::vector<simrec::Fault> faults;
  ASSERT_TRUE(simrec::ParseFaults("busy:2a*3,longwrite:2a*4,inprogress:35*2,inprogress:5b*3,busy:5b", faults));
  auto recorder = InsertHeld(simrec::Medium::kCdR);
  for (const simrec::Fault& fault : faults) recorder->InjectFault(fault);
  std::string image;
  for (int block = 0; block < 300; ++block) image += std::string(2048, char('a' + block % 26));
  g_feed.image = image;
  ASSERT_EQ(Run(2, 300), 0u) << std::hex << error.code;
  EXPECT_EQ(g_feed.questions, 0);
  std::vector<BYTE> back(300 * 2048);
  _OPENREADPARAMS open{};
  open.kind = 2;
  ASSERT_EQ(Q9RE_OpenRead(&open, nullptr), 0u);
  for (DWORD block = 0; block < 300; block += 15)
    ASSERT_EQ(Q9RE_ReadBlocks(back.data() + block * 2048, block, 15, 15 * 2048, nullptr), 0u);
  Q9RE_CloseRead(nullptr);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin()));
  EXPECT_EQ(Info().tracks, 1);
}

// A storm of BUSY and NOT READY answers that ends in a medium error: the error is asked about at its block
// and ends the job; the track stays open, and the disc, shown with its incomplete session, can be closed.
TEST_F(ExecuteJobTest, StormEndingInAMediumErrorLeavesATrackTheProgramCanClose) {
  std::vector<simrec::Fault> faults;
  ASSERT_TRUE(simrec::ParseFaults("busy:2a*5,longwrite:2a*6,writeerror@40", faults));
  auto recorder = InsertHeld(simrec::Medium::kCdR);
  for (const simrec::Fault& fault : faults) recorder->InjectFault(fault);
  g_feed.image = std::string(64 * 2048, 'x');
  const DWORD code = Run(2, 64);  // the question is answered Cancel all
  EXPECT_EQ(code & 0xFF00FFFF, 0x73000C00u);
  EXPECT_EQ(g_feed.questions, 1);
  EXPECT_EQ(g_feed.questionBlock, 40u);
  const _DISC_EX open = Info();
  EXPECT_EQ(open.tracks, 1);
  EXPECT_LT(open.completeSessions, open.sessions) << "the session holds an incomplete track";
  Q9CLOSESESSIONPARAM params{};
  params.size = sizeof params;
  params.two = 2;
  params.finalizeMode = 3;
  DWORD error = 0;
  EXPECT_EQ(Q9RE_CloseSession(&params, &error), 0u);
  const _DISC_EX closed = Info();
  EXPECT_EQ(closed.completeSessions, closed.sessions);
  EXPECT_EQ(closed.nextWritable, -1);
}

// A disc just put in: the drive is still becoming ready when the job starts, and the job waits for it.
TEST_F(ExecuteJobTest, ADriveStillBecomingReadyIsWaitedFor) {
  std::vector<simrec::Fault> faults;
  ASSERT_TRUE(simrec::ParseFaults("becomingready*6", faults));
  auto recorder = InsertHeld(simrec::Medium::kCdR);
  Q9RE_GetDiscInfo(1, nullptr, nullptr);  // the unit attention of the new disc is answered
  for (const simrec::Fault& fault : faults) recorder->InjectFault(fault);
  g_feed.image = std::string(64 * 2048, 'y');
  ASSERT_EQ(Run(2, 64), 0u) << std::hex << error.code;
  EXPECT_EQ(g_feed.questions, 0);
  EXPECT_EQ(Info().tracks, 1);
}

TEST_F(ExecuteJobTest, FailuresEndTheJobWithTheirCode) {
  Insert(simrec::Medium::kCdR, 2000);
  g_feed.image = std::string(64 * 2048, 'x');
  EXPECT_EQ(Run(2, 64, 3), RE_UNSUPPORTED);  // no such test mode
  EXPECT_EQ(error.code, RE_UNSUPPORTED);
  EXPECT_EQ(g_feed.opens, 0);

  EXPECT_EQ(Run(2, 5000), RE_BEYOND_CAPACITY);
  EXPECT_EQ(g_feed.questionCode, RE_BEYOND_CAPACITY);

  g_feed.cancelAfterStatuses = 1;  // the status callback cancels at the start
  EXPECT_EQ(Run(2, 64), RE_USER_ABORT);
  EXPECT_EQ(error.code, RE_USER_ABORT);
  EXPECT_EQ(Info().tracks, 0);  // nothing was written

  g_feed = Feed{};
  g_feed.image = std::string(10 * 2048, 'x');  // the source ends before the track does
  EXPECT_EQ(Run(2, 64), 0x202u);
  EXPECT_EQ(g_feed.releases, 1);
}

}  // namespace

// The open callback finds the recorder's capabilities and the medium it reports: the lead-in from the
// ATIP on CD, the capacity from the last possible lead-out start (CD) or the free blocks (DVD).
TEST_F(ExecuteJobTest, OpenCallbackSeesTheMediumTheRecorderReports) {
  struct Case {
    simrec::Medium medium;
    int32_t capacity;
    DWORD leadInBlocks;
  };
  const DWORD atipLeadIn = DWORD(-150 - simrec::kCdLeadInStart);
  for (const Case& c : {Case{simrec::Medium::kCdR, 20000, atipLeadIn}, Case{simrec::Medium::kCdR, 359849, atipLeadIn},
                        Case{simrec::Medium::kDvdMinusR, 50000, 0}, Case{simrec::Medium::kDvdMinusR, 2298496, 0}}) {
    SCOPED_TRACE(c.capacity);
    g_feed = Feed{};
    g_feed.image = std::string(16 * 2048, 'x');
    Insert(c.medium, c.capacity);
    ASSERT_EQ(Run(2, 16), 0u) << std::hex << error.code;
    ASSERT_TRUE(g_feed.records);
    EXPECT_EQ(g_feed.features & 0x30, 0x30u);  // the recorder writes CD-Text in the lead-in
    EXPECT_EQ(g_feed.medium.leadInBlocks, c.leadInBlocks);
    EXPECT_EQ(g_feed.medium.leadInStart, c.leadInBlocks ? simrec::kCdLeadInStart : -1);
    EXPECT_EQ(g_feed.medium.capacity, c.capacity);
    EXPECT_EQ(g_feed.medium.freeBlocks, c.capacity);  // blank: all of it
    // The records belong to the job and go with it.
    EXPECT_EQ(device->jobInfo, nullptr);
    EXPECT_EQ(device->jobMedium, nullptr);
  }
}
