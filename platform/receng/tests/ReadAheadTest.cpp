// The read-ahead between the track source and the recorder: a source that stalls longer than the drive's
// buffer lasts, with buffer under-run protection off, must not ruin the disc; the host's callbacks stay on
// the thread that runs the job, and the status's buffer is the drive's as it reports it (the ring shows in
// the read-ahead statistics). 4x DVD keeps the rate well within what a loaded machine running the
// sanitizers reads and writes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <string>
#include <thread>

#include "EngineFixture.h"
#include "JobTreeBuilder.h"
#include "ScsiBus.h"
#include "WriteRing.h"
#include "recjob.h"

namespace {

constexpr DWORD kBlocks = 16000;           // about 5.9 s at 4x DVD, 3 s at the recorder's pace
constexpr DWORD kStallAt = 12000;          // once the ring (3 s at 4x: 8,100 blocks) and the drive's buffer are full
constexpr int kStallMs = 700;              // the drive's 2 MiB last about 190 ms at twice 4x, with the ring 1.7 s
constexpr WORD kSpeed4x = 1 << 3;          // the speed code of 4x

struct Source {
  std::thread::id caller;
  bool otherThread = false;
  size_t offset = 0;
  bool stalled = false;
  DWORD barSize = 0, highestLevel = 0;
  int questions = 0;
  DWORD questionCode = 0;
  // While the blocks done lie in [slowFrom, slowTo) every WRITE reaches the drive late, as from a writer
  // thread kept from the processor; the lowest bar meanwhile.
  DWORD slowFrom = 0, slowTo = 0;
  int lowestBarSlow = 101;
};
Source g_source;
std::atomic<bool> g_lateWrites{false};

void CheckThread() {
  if (std::this_thread::get_id() != g_source.caller) g_source.otherThread = true;
}

// Block k holds the byte k % 251 throughout.
DWORD Read(RECJOB_READ* r) {
  CheckThread();
  if (r->flags & 0x02) return 1;
  if (r->continuation == 0) g_source.offset = 0;
  if (!g_source.stalled && g_source.offset >= size_t(kStallAt) * 2048) {
    g_source.stalled = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
  }
  const size_t n = std::min<size_t>(r->requested, size_t(kBlocks) * 2048 - g_source.offset);
  for (size_t i = 0; i < n; i += 2048)  // requests are whole blocks
    std::memset(r->buffer + i, BYTE((g_source.offset + i) / 2048 % 251), std::min<size_t>(2048, n - i));
  g_source.offset += n;
  r->returned = DWORD(n);
  return 1;
}
DWORD ReadAheadStatus(RECJOB_STATUS* s) {
  CheckThread();
  g_source.barSize = s->bufferSize;
  g_source.highestLevel = std::max(g_source.highestLevel, s->bufferLevel);
  g_lateWrites = s->totalDone >= g_source.slowFrom && s->totalDone < g_source.slowTo;
  if (g_lateWrites)
    g_source.lowestBarSlow = std::min(g_source.lowestBarSlow, int(uint64_t(s->bufferLevel) * 100 / s->bufferSize));
  return 1;
}
DWORD ReadAheadQuestion(RECJOB_ERROR* e) {
  CheckThread();
  ++g_source.questions;
  g_source.questionCode = e->code;
  return 0x5;
}
DWORD Open(RECJOB_TRACK*) { return CheckThread(), 0; }

// The simulated recorder's bus with each WRITE held back while the source says so: the writer's WRITEs
// reach the drive late, the drive's own lock not held meanwhile.
class LateWritesBus : public aspi::ScsiBus {
 public:
  explicit LateWritesBus(std::shared_ptr<aspi::ScsiBus> bus) : bus_(std::move(bus)) {}
  std::string Identifier() const override { return bus_->Identifier(); }
  bool HasTarget(BYTE target, BYTE lun) const override { return bus_->HasTarget(target, lun); }
  std::string DevicePath(BYTE target, BYTE lun) const override { return bus_->DevicePath(target, lun); }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeoutMs) override {
    // 60 ms: the drive's buffer drains 660 kB at the recorder's pace, more than a write brings.
    if (cdbLength > 0 && cdb[0] == 0x2A && g_lateWrites) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return bus_->Execute(target, lun, dir, cdb, cdbLength, data, length, timeoutMs);
  }

 private:
  std::shared_ptr<aspi::ScsiBus> bus_;
};

class ReadAheadTest : public EngineFixture {
 protected:
  // One track of kBlocks from the test's source at 4x, with the callbacks above; the disc's flags as given
  // (0x02: buffer under-run protection off).
  RECJOB_HEADER& BuildJob(JobTreeBuilder& tree, DWORD discFlags) {
    if (discFlags) tree.Disc().flags = discFlags;
    tree.Session(2, 2);
    RECJOB_TRACK& track = tree.Track("", kBlocks, 1, 0, 1);
    track.dataFile = nullptr;
    track.flags = 0x100;
    track.read = Read;
    track.open = Open;
    RECJOB_HEADER& header = tree.Header(PackedRecorderId(*device));
    header.speed = kSpeed4x;
    header.buffers = 96;
    header.bufferBlocks = 26;
    header.status = ReadAheadStatus;
    header.question = ReadAheadQuestion;
    return header;
  }
};

TEST_F(ReadAheadTest, StallingSourceWithoutUnderrunProtectionIsRiddenOut) {
  auto recorder = InsertHeld(simrec::Medium::kDvdMinusR);
  recorder->SetRealTime(true, 0.5);  // the recorder writes twice as fast as the engine's ring is sized for
  g_source = Source{};
  g_source.caller = std::this_thread::get_id();

  JobTreeBuilder tree;
  RECJOB_HEADER& header = BuildJob(tree, 0x02);  // buffer under-run protection off

  EXPECT_EQ(Q9RE_ExecuteJob(&header), 0u);
  EXPECT_EQ(g_source.questions, 0) << std::hex << g_source.questionCode;
  EXPECT_TRUE(g_source.stalled);
  EXPECT_EQ(recorder->Streaming().underruns, 0);
  EXPECT_FALSE(g_source.otherThread) << "a callback ran on another thread";

  // The buffer bar is the drive's buffer, and it was filled; the ring of three seconds at the speed shows
  // in the read-ahead statistics, and it never ran dry.
  EXPECT_EQ(g_source.barSize, simrec::SimRecorder::kBufferBytes);
  EXPECT_GT(g_source.highestLevel, g_source.barSize / 2);
  const size_t ring = receng::ReadAheadBytes(96, 26, 2048, 4, true);
  EXPECT_EQ(ring, size_t(3) * 4 * 1385000);
  const receng::ReadAheadStats stats = receng::LastReadAheadStats();
  EXPECT_GE(stats.ringBytes, ring);
  EXPECT_GT(stats.lowestRingPercent, 0);

  // Every block arrived in its place.
  _OPENREADPARAMS params{2, {}};
  ASSERT_EQ(Q9RE_OpenRead(&params, nullptr), 0u);
  for (DWORD block : {DWORD(0), kStallAt - 1, kStallAt, kBlocks - 1}) {
    std::string data(2048, '\0');
    DWORD status = 0;
    ASSERT_EQ(Q9RE_ReadBlocks(data.data(), block, 1, 2048, &status), 0u) << block;
    EXPECT_EQ(data, std::string(2048, char(block % 251))) << block;
  }
  Q9RE_CloseRead(nullptr);
}

// The drive's buffer runs empty while the ring stays full (the writes reach the drive late, as from a
// writer thread kept from the processor): the buffer bar shows the empty drive, not the full ring.
TEST_F(ReadAheadTest, DriveRunningEmptyShowsOnTheBufferBar) {
  auto recorder = InsertHeld(simrec::Medium::kDvdMinusR);
  recorder->SetRealTime(true, 0.5);
  aspi::SetBuses({std::make_shared<LateWritesBus>(aspi::MakeSimulatedBus({recorder}))});
  Q9RE_GetAvailRecorder(nullptr);
  device = Q9RE_SelectRecorder(0);
  ASSERT_NE(device, nullptr);
  g_source = Source{};
  g_source.caller = std::this_thread::get_id();
  g_source.stalled = true;  // no stall: the source keeps the ring full
  g_source.slowFrom = 4000;  // the ring and the drive's buffer are full by then, and the source gives data
  g_source.slowTo = 5500;    // until the ring's 8,100 blocks before the end

  JobTreeBuilder tree;
  RECJOB_HEADER& header = BuildJob(tree, 0);  // buffer under-run protection on: the drive resumes after running empty

  EXPECT_EQ(Q9RE_ExecuteJob(&header), 0u);
  EXPECT_EQ(g_source.questions, 0) << std::hex << g_source.questionCode;
  EXPECT_GT(recorder->Streaming().underruns, 0) << "the drive's buffer never ran empty";
  EXPECT_GT(receng::LastReadAheadStats().lowestRingPercent, 0) << "the ring ran dry as well";
  EXPECT_EQ(g_source.barSize, simrec::SimRecorder::kBufferBytes);
  EXPECT_LE(g_source.lowestBarSlow, 25);
  g_lateWrites = false;
}

// The ring is the settings' size where that is larger, never less than three seconds at the speed, and
// bounded.
TEST(ReadAheadBytes, SettingsSpeedAndBound) {
  struct Case {
    WORD buffers, bufferBlocks;
    DWORD blockBytes;
    int multiplier;
    bool dvd;
    size_t expect;
  } cases[] = {
      {96, 26, 2048, 16, true, 3 * 16 * 1385000},   // 16x DVD: 3 s, above 96 × 26 blocks (0.24 s)
      {0, 0, 2048, 0, true, 3 * 24 * 1385000},      // fastest DVD
      {96, 26, 2352, 4, false, 96 * 26 * 2352},     // 4x CD: the settings (8.3 s)
      {16, 26, 2352, 4, false, 3 * 4 * 176400},     // 4x CD: 3 s, above the settings (1.4 s)
      {1, 1, 2352, 0, false, 3 * 52 * 176400},      // fastest CD
      {65535, 26, 2352, 1, false, size_t(256) << 20},
  };
  for (const Case& c : cases)
    EXPECT_EQ(receng::ReadAheadBytes(c.buffers, c.bufferBlocks, c.blockBytes, c.multiplier, c.dvd), c.expect)
        << c.buffers << "x" << c.bufferBlocks << " at " << c.multiplier;
}

}  // namespace
