// A recording through the job tree, the engine and the callbacks onto a simulated recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "CdLog.h"
#include "CDJobRAW.h"
#include "DiscInRecorder.h"
#include "DiscSnapshot.h"
#include "HeldRecorder.h"
#include "KeptAppSettings.h"
#include "MessageService.h"
#include "RecorderJob.h"
#include "RecorderJobHooks.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "WriteRing.h"
#include "WriteThread.h"
#include "cdtext.h"
#include "TestEnv.h"
#include "IniFileIO.h"

namespace {

// Blocks of 2048 bytes, each filled with its own number.
std::string BlockPattern(int blocks) {
  std::string data(size_t(blocks) * 2048, 0);
  for (int b = 0; b < blocks; ++b) std::memset(&data[size_t(b) * 2048], 'A' + b % 26, 2048);
  return data;
}

// A job that hands out one track's data through FillBuffer.
class FeedJob : public CCDJobRAW {
 public:
  DWORD FillBuffer(DWORD, void* buffer, DWORD bytes) override {
    if (!buffer) {
      if (bytes == 0) ++releases;
      else ++inits, offset = 0;
      return bytes;
    }
    if (cancelAt >= 0 && offset >= size_t(cancelAt) && param) param->cancel = 1;
    const size_t n = std::min<size_t>(bytes, data.size() - offset);
    std::memcpy(buffer, data.data() + offset, n);
    offset += n;
    return DWORD(n);
  }
  BOOL PrepareWrite(ZEB_TRACKINFO* t) override {
    preparedLength = t->dwLength;
    return ++prepares, TRUE;
  }
  std::string data;
  DWORD preparedLength = 0;
  size_t offset = 0;
  int inits = 0, releases = 0, prepares = 0;
  long cancelAt = -1;
  WRITE_JOB_PARAM* param = nullptr;
};

struct Progress : IProgressWindow {
  void SetTitle(const CString&) override {}
  void SetPos(int, int overall) override {
    if (overall >= 0) lastOverall = overall;
  }
  void SetText(const CString& first, const CString& second) override {
    if (!first.empty()) tracks.push_back(first);
    if (!second.empty()) operations.push_back(second);
  }
  void Show(bool) override {}
  void End(int) override {}
  int lastOverall = -1;
  std::vector<CString> tracks, operations;
};

class RecorderJobRunTest : public ::testing::Test {
 protected:
  KeptAppSettings keptSettings;  // the CD log a test points elsewhere is back for the next one
  void SetUp() override {
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, path);
    ASSERT_TRUE(recorder);
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    CAppSettings& s = GetAppSettings();
    s.m_recorderIds = {0};
    s.m_recorderCount = 1;
    s.m_finalizeMode = 1;
    s.m_speed = -1;
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    job.data = BlockPattern(120);
    job.param = &param;
    track.wSize = sizeof track;
    track.wTrackMode = TM_CDROM;
    track.dwLength = 120;
    track.dwFlags = TF_OTF;
    track.pJob = &job;
    param.copies = 1;
    param.trackCount = 1;
    param.resultBits = 1;
    SetProgressWindow(&progress);
    RecorderJobHooks hooks;
    hooks.cancelEnable = [this](bool on) { cancelEnables.push_back(on); };
    hooks.errorDialog = [this](RECJOB_ERROR& e) {
      questions.push_back(e.code);
      return true;
    };
    SetRecorderJobHooks(hooks);
  }
  void TearDown() override {
    SetRecorderJobHooks({});
    SetProgressWindow(nullptr);
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
  }
  // The disc as the engine reads it, and its first track's blocks.
  _DISC_EX Disc(std::string* firstTrack = nullptr, int blocks = 0) {
    return ReadDiscThroughEngine(firstTrack, blocks, false);
  }

  std::string path;
  std::shared_ptr<simrec::SimRecorder> recorder;
  FeedJob job;
  ZEB_TRACKINFO track{};
  WRITE_JOB_PARAM param;
  Progress progress;
  std::vector<bool> cancelEnables;
  std::vector<DWORD> questions;
};

TEST_F(RecorderJobRunTest, WritesTheTrackFromTheJobsData) {
  ASSERT_EQ(RunRecorderJob(&param, &track, 1), 1);
  EXPECT_EQ(LastRecorderJobCode(), 0u);
  EXPECT_TRUE(param.success.load());
  EXPECT_EQ(param.cancel.load(), 0);
  EXPECT_EQ(job.prepares, 1);
  EXPECT_EQ(job.inits, 1);     // one source for the whole track
  EXPECT_EQ(job.releases, 1);  // and let go at the end
  EXPECT_NE(param.speed, 0u);  // the recorder's fastest speed, written back
  EXPECT_EQ(GetAppSettings().m_speed, int(param.speed));
  std::string back;
  const _DISC_EX disc = Disc(&back, 120);
  EXPECT_EQ(disc.tracks, 1);
  EXPECT_TRUE(back == job.data);
  EXPECT_EQ(progress.lastOverall, 100);
  ASSERT_FALSE(progress.tracks.empty());
  EXPECT_EQ(progress.tracks.front(), "Writing track 1 of 1...");
  EXPECT_EQ(progress.operations.front(), "Writing");
  EXPECT_EQ(cancelEnables, std::vector<bool>{false});
}

// A write shorter than a second at its speed: the time left stays 0 throughout, and the buffer the recorder
// reports still reaches the bar, which is switched on once.
// The second copy goes onto the disc put in for it: the write's view of the disc follows that disc.
TEST_F(RecorderJobRunTest, NewDiscRefreshesTheWritesViewOfTheDisc) {
  RegisterWriteWorker();
  const std::string second = testsupport::MakeTempDir("second") + "/disc";
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(second, simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000), error)) << error;
  int asked = 0;
  SetDiscInRecorderRunner([&](const DiscInRecorderArgs&, _DISC_EX** disc) {
    ++asked;
    std::string loadError;
    EXPECT_TRUE(recorder->Load(second, loadError)) << loadError;
    if (disc) *disc = nullptr;
    return TRUE;
  });
  ASSERT_TRUE(SelectCurrentRecorder());  // as the write's recorder step leaves it
  ForgetDiscSnapshot();
  param.copies = 2;
  EXPECT_EQ(RunRecorderJob(&param, &track, 1), 1);
  SetDiscInRecorderRunner({});
  EXPECT_EQ(asked, 1);
  const DiscSnapshot& seen = GetDiscSnapshot();
  ASSERT_TRUE(seen.valid);
  EXPECT_EQ(seen.disc.tracks, 0);  // the blank second disc as it came, not the first one
  EXPECT_EQ(Disc().tracks, 1);     // which then got its copy
}

// The bar shows the drive's buffer as the recorder reports it. In a write of less than a second at the
// fastest speed, with a recorder that writes in real time, the drive's buffer fills and the engine's
// read-ahead ring (no larger than the track) holds what it has no room for yet: the bar follows each
// change of the drive's buffer and empties at the end.
TEST_F(RecorderJobRunTest, BufferBarFollowsTheRecordersBufferInAShortWrite) {
  recorder->SetRealTime(true);
  GetAppSettings().m_buffers = 200;
  GetAppSettings().m_bufferBlocks = 26;
  job.data = BlockPattern(3000);  // 6 MB: the drive's 2 MiB fill at once, the rest waits in the ring
  track.dwLength = 3000;
  std::vector<int> percents;
  std::vector<bool> enables;
  std::vector<int> timesLeft;
  RecorderJobHooks hooks = GetRecorderJobHooks();
  hooks.bufferPercent = [&](int percent) { percents.push_back(percent); };
  hooks.bufferEnable = [&](bool on) { enables.push_back(on); };
  hooks.timeLeft = [&](int seconds) { timesLeft.push_back(seconds); };
  SetRecorderJobHooks(hooks);
  ASSERT_EQ(RunRecorderJob(&param, &track, 1), 1);
  ASSERT_FALSE(timesLeft.empty());
  EXPECT_EQ(*std::max_element(timesLeft.begin(), timesLeft.end()), 0);
  ASSERT_FALSE(percents.empty());
  EXPECT_GT(*std::max_element(percents.begin(), percents.end()), 0);
  EXPECT_LE(*std::max_element(percents.begin(), percents.end()), 100);
  EXPECT_EQ(percents.back(), 0) << "the bar is empty once the track is written";
  for (size_t k = 1; k < percents.size(); ++k) EXPECT_NE(percents[k], percents[k - 1]);  // changes only
  // The bar is on while the drive's buffer holds data and off once it is empty: on a machine too loaded to
  // keep the drive fed it may go off and on again during the write, always in turn.
  ASSERT_GE(enables.size(), 2u);
  EXPECT_TRUE(enables.front());
  EXPECT_FALSE(enables.back()) << "the bar goes off once the track is written";
  for (size_t k = 1; k < enables.size(); ++k) EXPECT_NE(enables[k], enables[k - 1]);
  // The ring takes the whole track (three seconds at the fastest speed and the settings are more), in whole
  // writes of 128 blocks.
  const size_t ring = receng::LastReadAheadStats().ringBytes, track = size_t(3000) * 2048;
  EXPECT_GE(ring, track);
  EXPECT_LT(ring, track + 2 * 128 * 2048);
}

TEST_F(RecorderJobRunTest, SimulationWritesNothingAndMayBeCancelled) {
  param.discOptions = DISCOPT_TSTWR;  // copies 1: simulation only
  ASSERT_EQ(RunRecorderJob(&param, &track, 1), 1);
  EXPECT_EQ(Disc().nextWritable, 0);  // still blank
  EXPECT_EQ(cancelEnables, std::vector<bool>{true});
  EXPECT_EQ(progress.operations.front(), "Test writing");
}

TEST_F(RecorderJobRunTest, CancelEndsAsAbortedWithTheCancelFlag) {
  job.data = BlockPattern(400);
  track.dwLength = 400;
  job.cancelAt = 200 * 2048;
  EXPECT_EQ(RunRecorderJob(&param, &track, 1), 0);
  EXPECT_EQ(LastRecorderJobCode(), RE_USER_ABORT);
  EXPECT_EQ(param.cancel.load(), 1);
  EXPECT_FALSE(param.success.load());
  EXPECT_EQ(job.releases, 1);
  EXPECT_TRUE(questions.empty());  // a cancel asks nothing
}

TEST_F(RecorderJobRunTest, FailedRecorderInformationIsNoSuccess) {
  GetAppSettings().m_recorderIds = {0x0505};  // not listed
  EXPECT_EQ(RunRecorderJob(&param, &track, 1), 0);
  EXPECT_EQ(LastRecorderJobCode(), RE_NO_RECORDER);
  EXPECT_FALSE(param.success.load());
  EXPECT_EQ(job.prepares, 0);
}

TEST_F(RecorderJobRunTest, WriteErrorAsksTheQuestionAndClearsSuccess) {
  simrec::Fault fault;
  fault.kind = simrec::FaultKind::kWriteError;
  fault.block = 60;
  recorder->InjectFault(fault);
  EXPECT_EQ(RunRecorderJob(&param, &track, 1), 0);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_FALSE(param.success.load());
  EXPECT_EQ(param.cancel.load(), 0);
}

// A track written again after a write error: the engine ends without an error code, yet the disc holds
// the cut track too, so the recording is no success.
TEST_F(RecorderJobRunTest, TrackWrittenAgainAfterAnErrorIsNoSuccess) {
  simrec::Fault fault;
  fault.kind = simrec::FaultKind::kWriteError;
  fault.block = 60;
  recorder->InjectFault(fault);
  RecorderJobHooks hooks = GetRecorderJobHooks();
  hooks.errorDialog = [this](RECJOB_ERROR& e) {
    questions.push_back(e.code);
    e.action = 0x7;  // write the track once again
    return true;
  };
  SetRecorderJobHooks(hooks);
  param.discOptions = 0;  // track at once
  EXPECT_EQ(RunRecorderJob(&param, &track, 1), 0);
  EXPECT_EQ(LastRecorderJobCode(), 0u) << "the engine itself finished";
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_FALSE(param.success.load());
}

TEST_F(RecorderJobRunTest, PrepareWriteFailureEndsBeforeWriting) {
  struct Refusing : FeedJob {
    BOOL PrepareWrite(ZEB_TRACKINFO*) override { return FALSE; }
  } refusing;
  refusing.data = job.data;
  track.pJob = &refusing;
  EXPECT_EQ(RunRecorderJob(&param, &track, 1), 0);
  EXPECT_EQ(LastRecorderJobCode(), 0x20Bu);
  EXPECT_EQ(Disc().nextWritable, 0);
}

TEST_F(RecorderJobRunTest, SeveralRecordersKeepTheirOwnResults) {
  std::string second;
  auto other = MakeHeldRecorder(simrec::Medium::kCdR, second);
  ASSERT_TRUE(other);
  simrec::Fault fault;
  fault.kind = simrec::FaultKind::kWriteError;
  fault.block = 20;
  other->InjectFault(fault);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder, other})});
  ForgetRecorderList();
  GetAppSettings().m_recorderIds = {0x0000, 0x0100};
  GetAppSettings().m_recorderCount = 2;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  std::vector<std::string> names;
  RecorderJobHooks hooks = GetRecorderJobHooks();
  hooks.targetNames = [&](const std::vector<std::string>& n) { names = n; };
  SetRecorderJobHooks(hooks);
  EXPECT_EQ(RunRecorderJob(&param, &track, 1), 0) << "one recorder finished, the other's disc is bad";
  EXPECT_FALSE(param.success.load());
  EXPECT_EQ(names.size(), 2u);
  const std::vector<RecorderResult>& results = RecorderJobResults();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].code, 0u);
  EXPECT_EQ(results[0].block, -1);
  EXPECT_EQ(results[1].code & 0xFF00FFFF, 0x73000C00u);  // write error
  EXPECT_GE(results[1].block, 0);
  EXPECT_TRUE(questions.empty());  // the other recorder went on: nobody is asked
  std::string back;
  Disc(&back, 120);
  EXPECT_TRUE(back == job.data);
}

// Two recorders, the second holding a closed disc: the disc request names the second recorder and judges
// its disc, not the first one's blank; refused there, that recorder drops out and the first writes on.
TEST_F(RecorderJobRunTest, DiscRequestJudgesTheDiscOfTheRecorderItIsFor) {
  std::string second;
  auto other = MakeHeldRecorder(simrec::Medium::kCdR, second);
  ASSERT_TRUE(other);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder, other})});
  ForgetRecorderList();
  CAppSettings& s = GetAppSettings();
  s.m_recorderIds = {0x0100};
  s.m_finalizeMode = 0;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  ASSERT_EQ(RunRecorderJob(&param, &track, 1), 1) << "the second recorder's disc is written and closed";
  s.m_recorderIds = {0x0000, 0x0100};
  s.m_recorderCount = 2;
  s.m_finalizeMode = 1;
  s.m_discTimeout = 0;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  RegisterWriteWorker();  // the write's own disc request
  ScopedScriptedMessages messages;
  WRITE_JOB_PARAM again;
  again.copies = 1;
  again.trackCount = 1;
  again.resultBits = 1;
  EXPECT_EQ(RunRecorderJob(&again, &track, 1), 0);
  const std::vector<RecorderResult>& results = RecorderJobResults();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].code, 0u);
  EXPECT_EQ(results[1].code, RE_NO_DISC_GIVEN) << std::hex << results[1].code;  // left without a disc
  // Its line in the closing summary says why: no disc was given, not that none was there.
  const std::string summary = ComposeRecorderSummary(results);
  EXPECT_NE(summary.find("No disc was put in for this recorder: cancelled by the user."), std::string::npos) << summary;
  EXPECT_EQ(summary.find("Medium not present"), std::string::npos) << summary;
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, LoadResString(753)) << "the closed disc is named as such";
  std::string back;
  EXPECT_EQ(Disc(&back, 120).tracks, 1);
  EXPECT_TRUE(back == job.data);
}

// A CD-Text lead-in written at once is as long as the lead-in the recorder reports for the medium.
TEST_F(RecorderJobRunTest, LeadInTakesTheLeadInCapacityOfTheMedium) {
  FeedJob leadIn;
  const DWORD capacity = DWORD(-150 - simrec::kCdLeadInStart);
  leadIn.data = std::string(size_t(capacity) * 96, '\0');
  ZEB_TRACKINFO table[2] = {track, track};
  table[0].pJob = &leadIn;
  table[0].dwFlags = TF_LEADIN;
  table[0].wTrackMode = TM_CDDA;
  table[0].wDataMode = 10;
  table[0].dwLength = 4;  // what the project holds
  table[1].wTrackMode = TM_CDDA;
  table[1].wDataMode = 6;
  table[1].dwLength = 100;
  job.data = std::string(100 * 2352, '\x11');
  param.discOptions = DISCOPT_DAO;
  param.trackCount = 2;
  ASSERT_EQ(RunRecorderJob(&param, table, 2), 1) << std::hex << LastRecorderJobCode();
  EXPECT_EQ(leadIn.preparedLength, capacity);
  EXPECT_EQ(table[0].dwLength, capacity);
  EXPECT_EQ(Disc().tracks, 1);
}

// A project's CD-Text lead-in file holds its packs once, far fewer blocks than the lead-in: read from the file
// directly (as a loaded project reads it), the packs repeat over the whole lead-in and the disc holds them.
TEST_F(RecorderJobRunTest, ShortLeadInFileRepeatsOverTheWholeLeadIn) {
  const std::string dir = testsupport::MakeTempDir("leadin");
  cdtext::Block block;
  block.language = cdtext::language::kEnglish;
  block.firstTrack = 1;
  block.lastTrack = 1;
  block.SetText(cdtext::kTitle, 0, "Short Lead-in");
  block.SetText(cdtext::kTitle, 1, "First Song");
  std::vector<uint8_t> packs;
  ASSERT_EQ(cdtext::BuildPacks({block}, packs), cdtext::BuildError::kNone);
  const std::vector<uint8_t> rw = cdtext::PacksToSubchannel(packs.data(), packs.size());
  ASSERT_LT(rw.size() / 96, 10u);
  const std::string file = dir + "/leadin.bin", project = dir + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(file, std::string(rw.begin(), rw.end())));
  ASSERT_TRUE(testsupport::WriteFile(
      project, "[RAW 1]\r\nFile=" + file + "\r\nTrack Mode=0\r\nData Mode=10\r\nLeadin=1\r\n"));
  CCDJobRAW leadIn;
  ASSERT_TRUE(leadIn.Load(project.c_str(), 1));
  ZEB_TRACKINFO table[2] = {track, track};
  InitTrackRecord(&table[0]);
  ASSERT_EQ(leadIn.GetTracks(&table[0], 0), 1);
  table[0].wSize = sizeof table[0];
  ASSERT_TRUE(table[0].dwFlags & TF_LEADIN);
  ASSERT_FALSE(table[0].dwFlags & TF_OTF) << "the engine reads the file itself";
  table[1].wTrackMode = TM_CDDA;
  table[1].wDataMode = 7;
  table[1].dwLength = 100;
  job.data = std::string(100 * 2352, '\x11');
  param.discOptions = DISCOPT_DAO;
  param.trackCount = 2;
  ASSERT_EQ(RunRecorderJob(&param, table, 2), 1) << std::hex << LastRecorderJobCode();
  const simrec::SimDisc disc = recorder->Disc();
  EXPECT_EQ(disc.cdText, packs);
  EXPECT_EQ(Disc().tracks, 1);
}

// A disc image with CD-Text and a data track, disc at once, the session left open: data that closes the
// session only goes track at once, so the session is written without its lead-in, and written whole. The
// user is told so before anything is written (Cancel stops there), and the write's CD log keeps it.
TEST_F(RecorderJobRunTest, OpenDataSessionAtOnceGoesTrackAtOnceWithoutItsLeadIn) {
  FeedJob leadIn;
  leadIn.data = std::string(size_t(DWORD(-150 - simrec::kCdLeadInStart)) * 96, '\0');
  ZEB_TRACKINFO table[2] = {track, track};
  table[0].pJob = &leadIn;
  table[0].dwFlags = TF_LEADIN;
  table[0].wTrackMode = TM_CDDA;
  table[0].wDataMode = 10;
  table[0].dwLength = 4;
  param.discOptions = DISCOPT_DAO;
  param.trackCount = 2;
  GetAppSettings().m_cdLogFile = testsupport::MakeTempDir("cdlog") + "/tessaro.LOG";
  const std::string told = LoadResString(IDS_RJ_TRACK_AT_ONCE) + " " + LoadResString(IDS_RJ_CD_TEXT_LEFT_OUT);
  for (const int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
    CCdLog log(GetAppSettings().m_cdLogFile);
    ASSERT_TRUE(log.Open(CdLogRecord{}));
    WRITE_JOB_PARAM run;
    run.discOptions = DISCOPT_DAO;
    run.copies = 1;
    run.trackCount = 2;
    run.resultBits = 1;
    run.logSection = log.Section();
    ScopedScriptedMessages messages;
    messages.Answer(answer);
    EXPECT_EQ(RunRecorderJob(&run, table, 2), answer == IDOK ? 1 : 0) << std::hex << LastRecorderJobCode();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, told);
    EXPECT_EQ(ini::ReadIni(GetAppSettings().m_cdLogFile).Find(log.Section(), "Session Mode").value_or(""), told);
    if (answer == IDCANCEL) {
      EXPECT_EQ(run.cancel.load(), 1);
      EXPECT_FALSE(run.success.load());
      EXPECT_EQ(job.prepares, 0) << "nothing is written";
      continue;
    }
    EXPECT_TRUE(run.success.load());
  }
  EXPECT_EQ(leadIn.prepares, 0);
  std::string back;
  const _DISC_EX disc = Disc(&back, 120);
  EXPECT_EQ(disc.tracks, 1);
  EXPECT_TRUE(back == job.data);
}

// A data session at once, left open, without CD-Text: nothing is lost but the write mode, which the CD log
// keeps without a box; closed, it stays at once and the log says nothing of it.
TEST_F(RecorderJobRunTest, DataSessionAtOnceLeftOpenIsNamedOnlyInTheLog) {
  GetAppSettings().m_cdLogFile = testsupport::MakeTempDir("cdlog") + "/tessaro.LOG";
  for (const int finalizeMode : {1, 0}) {
    SCOPED_TRACE(finalizeMode);
    if (finalizeMode == 0) {  // a new blank disc
      std::string error;
      ASSERT_TRUE(simrec::DiscFile::Create(path, simrec::MakeBlankDisc(simrec::Medium::kCdR, 20000), error));
      ASSERT_TRUE(recorder->Load(path, error));
    }
    GetAppSettings().m_finalizeMode = finalizeMode;
    CCdLog log(GetAppSettings().m_cdLogFile);
    ASSERT_TRUE(log.Open(CdLogRecord{}));
    WRITE_JOB_PARAM run;
    run.discOptions = DISCOPT_DAO;
    run.copies = 1;
    run.trackCount = 1;
    run.logSection = log.Section();
    ScopedScriptedMessages messages;
    ASSERT_EQ(RunRecorderJob(&run, &track, 1), 1) << std::hex << LastRecorderJobCode();
    EXPECT_TRUE(messages.Shown().empty());
    const std::optional<std::string> line = ini::ReadIni(GetAppSettings().m_cdLogFile).Find(log.Section(), "Session Mode");
    if (finalizeMode == 1) EXPECT_EQ(line.value_or(""), LoadResString(IDS_RJ_TRACK_AT_ONCE));
    else EXPECT_FALSE(line.has_value()) << *line;
  }
}

// A track of no blocks (an image's data track that was only its run-out) is no track a disc can hold: the
// job is refused before anything is written, with the track named, and is no success.
TEST_F(RecorderJobRunTest, EmptyTrackRefusesTheJobBeforeAnythingIsWritten) {
  ScopedScriptedMessages messages;
  ZEB_TRACKINFO table[2] = {track, track};
  table[1].dwLength = 0;
  param.trackCount = 2;
  EXPECT_EQ(RunRecorderJob(&param, table, 2), 0);
  EXPECT_FALSE(param.success.load());
  EXPECT_EQ(job.prepares, 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find("Track 2 "), std::string::npos) << messages.Shown()[0].text;
  EXPECT_EQ(Disc().tracks, 0);
}

TEST(RecorderJobBuffer, ZeroBufferSizeCountsAsEmpty) {
  EXPECT_EQ(BufferPercent(0, 0), 0);
  EXPECT_EQ(BufferPercent(50, 200), 25);
}

}  // namespace
