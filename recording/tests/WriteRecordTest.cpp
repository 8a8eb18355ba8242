// Recording from the document onto a simulated recorder: the write selects and checks the disc, the
// worker builds, records through the engine, closes with one message and ejects; faults, cancels and a
// project beyond the disc's capacity never end as a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "AppSettings.h"
#include "CDJobRAW.h"
#include "DiscCheck.h"
#include "DiscInRecorder.h"
#include "DocumentHost.h"
#include "HeldRecorder.h"
#include "IniFileIO.h"
#include "MessageService.h"
#include "RecorderJob.h"
#include "RecorderJobHooks.h"
#include "RecorderList.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteJob.h"
#include "WriteThread.h"
#include "WriterPriority.h"

namespace {

std::string RecordPattern(int blocks, char seed) {
  std::string data(size_t(blocks) * 2048, 0);
  for (int b = 0; b < blocks; ++b) std::memset(&data[size_t(b) * 2048], seed + b % 26, 2048);
  return data;
}

// Cancels the write when the progress window first shows the given operation text.
struct CancellingWindow : IProgressWindow {
  std::string cancelAt;
  void SetTitle(const CString&) override {}
  void SetPos(int, int) override {}
  void SetText(const CString&, const CString& second) override {
    if (!cancelAt.empty() && second == cancelAt && GetCurrentWrite()) GetCurrentWrite()->cancel = 1;
  }
  void Show(bool) override {}
  void End(int) override {}
};

class WriteRecord : public ::testing::Test {
 protected:
  void SetUp() override { SetUpRecorder(20000); }
  void SetUpRecorder(int32_t capacity) {
    SetResourceLanguage("en");
    RegisterRecordingJobs();
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, discPath, capacity);
    ASSERT_TRUE(recorder);
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    CAppSettings& s = GetAppSettings();
    s.m_recorderIds = {0};
    s.m_recorderCount = 1;
    s.m_finalizeMode = 1;
    s.m_speed = -1;
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    dir = testsupport::MakeTempDir("record");
    data = RecordPattern(120, 'A');
    ASSERT_TRUE(testsupport::WriteFile(dir + "/data.iso", data));
  }
  void TearDown() override {
    SetRecorderJobHooks({});
    SetProgressWindow(nullptr);
    doc.DeleteContents();
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
  }
  void AddTrackImage(const std::string& file) {
    auto* job = new CCDJobRAW;
    ASSERT_TRUE(job->Create("RAW"));
    doc.Jobs().push_back(job);
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);
    ASSERT_TRUE(job->TakeDroppedFile(file, 0));
  }
  // The disc as the engine reads it once the tray is in again, with its first track's first blocks.
  _DISC_EX Disc(std::string* track = nullptr, int blocks = 0) { return ReadDiscThroughEngine(track, blocks, true); }
  static std::string LogNext() {
    return ini::ReadIni(GetAppSettings().m_cdLogFile).Find("CD Logging", "Next").value_or("0");
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
    return texts;
  }

  ScopedScriptedMessages messages;
  std::shared_ptr<simrec::SimRecorder> recorder;
  std::string discPath, dir, data;
  CTessaroDoc doc;
};

}  // namespace

TEST_F(WriteRecord, TrackImageProjectIsRecordedAndReadsBack) {
  AddTrackImage(dir + "/data.iso");
  char section[16];  // the slot this write takes (earlier writes of this process took the ones before)
  std::snprintf(section, sizeof section, "CD Log %02d", std::stoi(LogNext()));
  EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC | DISCOPT_WARNEMPTY, 0, 1), 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Write process completed successfully"});
  EXPECT_EQ(messages.Shown()[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
  EXPECT_FALSE(IsWriting());
  ASSERT_TRUE(SelectCurrentRecorder());
  EXPECT_EQ(QueryTrayStatus(), TRAY_OUT) << "ejected after the write";
  DeselectRecorder();
  std::string back;
  const _DISC_EX disc = Disc(&back, 120);
  EXPECT_EQ(disc.tracks, 1);
  EXPECT_TRUE(back == data);
  // The write's CD log section names the recorder the job ran on.
  const ini::IniDocument log = ini::ReadIni(GetAppSettings().m_cdLogFile);
  EXPECT_FALSE(log.Find(section, "Recorder").value_or("").empty());
}

// The system refuses the writer thread its real-time class: the write goes on and succeeds, and its CD log
// section says so in one line; where the class is granted, the section says nothing of it.
TEST_F(WriteRecord, RefusedRealTimeWriterIsNamedInTheLog) {
  for (const int answer : {0, EPERM}) {
    SCOPED_TRACE(answer);
    if (answer) {  // a new blank disc for the second write
      doc.DeleteContents();
      DeselectRecorder();
      SetUpRecorder(20000);
    }
    static int s_answer;
    s_answer = answer;
    receng::SetSchedulerCall([](pthread_t, int, const sched_param*) { return s_answer; });
    AddTrackImage(dir + "/data.iso");
    char section[16];
    std::snprintf(section, sizeof section, "CD Log %02d", std::stoi(LogNext()));
    const bool written = doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC | DISCOPT_WARNEMPTY, 0, 1) == 1;
    receng::SetSchedulerCall(nullptr);
    ASSERT_TRUE(written);
    const std::optional<std::string> line = ini::ReadIni(GetAppSettings().m_cdLogFile).Find(section, "Writer Priority");
    if (answer) EXPECT_EQ(line.value_or(""), LoadResString(IDS_RJ_NO_REAL_TIME));
    else EXPECT_FALSE(line.has_value()) << *line;
  }
}

TEST_F(WriteRecord, TestWriteModesAndClosing) {
  const struct {
    const char* name;
    DWORD options;
    int copies;
    int finalizeMode;
    bool blank;        // the disc stays blank
    bool closed;       // no further session
  } cases[] = {
      {"test write only", DISCOPT_TSTWR | DISCOPT_DAO, 0, 1, true, false},
      {"test write, then write (TAO, session left open)", DISCOPT_TSTWR, 1, 2, false, false},
      {"TAO, finalized", 0, 1, 0, false, true},
      {"DAO, finalized", DISCOPT_DAO, 1, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpRecorder(20000);
    GetAppSettings().m_finalizeMode = c.finalizeMode;
    messages.Clear();
    doc.DeleteContents();
    AddTrackImage(dir + "/data.iso");
    EXPECT_EQ(doc.WriteDisc(c.options, 0, c.copies), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Write process completed successfully"});
    const _DISC_EX disc = Disc();
    EXPECT_EQ(disc.nextWritable == 0, c.blank);
    if (!c.blank) {
      EXPECT_EQ(disc.sessions == disc.completeSessions, c.closed);
    }
  }
}

TEST_F(WriteRecord, FaultsCancelsAndCapacityEndWithoutSuccess) {
  const struct {
    const char* name;
    int32_t capacity;
    DWORD options;
    int copies;
    std::function<void(simrec::SimRecorder&)> arrange;
    int result;
    const char* closing;  // start of the last text shown
  } cases[] = {
      {"write error at a block", 20000, DISCOPT_DAO, 1,
       [](simrec::SimRecorder& r) {
         simrec::Fault fault;
         fault.kind = simrec::FaultKind::kWriteError;
         fault.block = 60;
         r.InjectFault(fault);
       },
       0, "Write process finished"},
      // No person to put a disc in: the disc asked for never comes.
      {"removed disc", 20000, DISCOPT_DAO, 1, [](simrec::SimRecorder& r) { r.SetMediumPresent(false); }, 0,
       "The writing process has been aborted"},
      {"cancel in the simulation pass", 20000, DISCOPT_TSTWR | DISCOPT_DAO, 1,
       [](simrec::SimRecorder&) {
         static CancellingWindow window;
         window.cancelAt = "Test writing";
         SetProgressWindow(&window);
       },
       0, "The writing process has been aborted"},
      {"beyond the disc's capacity", 100, DISCOPT_DAO, 1, [](simrec::SimRecorder&) {}, 0, "Write process finished"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpRecorder(c.capacity);
    messages.Clear();
    doc.DeleteContents();
    AddTrackImage(dir + "/data.iso");
    c.arrange(*recorder);
    const std::string logsBefore = LogNext();
    EXPECT_EQ(doc.WriteDisc(c.options, 0, c.copies), c.result);
    SetProgressWindow(nullptr);
    const std::vector<std::string> texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind(c.closing, 0), 0u) << texts.back();
    for (const std::string& text : texts) EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
    EXPECT_EQ(messages.Shown().back().type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    EXPECT_NE(LogNext(), logsBefore) << "the write took a slot of the CD log";
    EXPECT_FALSE(IsWriting());
    recorder->SetMediumPresent(true);
    if (std::string(c.closing) == "The writing process has been aborted") {
      EXPECT_EQ(Disc().nextWritable, 0) << "nothing written";
    }
  }
}

// A write error answered "Try writing this track once again": the engine finishes the job, but the disc
// holds the cut track first, so the write is not reported as a success.
TEST_F(WriteRecord, RetriedTrackAfterAWriteErrorEndsWithoutSuccess) {
  simrec::Fault fault;
  fault.kind = simrec::FaultKind::kWriteError;
  fault.block = 60;
  recorder->InjectFault(fault);
  int questions = 0;
  RecorderJobHooks hooks;
  hooks.errorDialog = [&](RECJOB_ERROR& e) {
    ++questions;
    e.action = 0x7;  // write the track once again
    return true;
  };
  SetRecorderJobHooks(hooks);
  AddTrackImage(dir + "/data.iso");
  EXPECT_EQ(doc.WriteDisc(DISCOPT_CLSDSC, 0, 1), 0);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Write process finished"});
  EXPECT_EQ(messages.Shown().back().type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
  EXPECT_EQ(Disc().tracks, 2) << "the cut track, then the whole one";
}

// A project beyond the disc's capacity, written at once with oversize allowed: with the capacity
// question's test run asked for, the write simulates first, and its failure ends the write before the
// disc is written; without it the write goes to the disc at once.
TEST_F(WriteRecord, OversizeWriteRunsTheTestRunItWasAskedFor) {
  struct Operations : IProgressWindow {
    void SetTitle(const CString&) override {}
    void SetPos(int, int) override {}
    void SetText(const CString&, const CString& second) override {
      if (!second.empty() && (texts.empty() || texts.back() != second)) texts.push_back(second);
    }
    void Show(bool) override {}
    void End(int) override {}
    std::vector<std::string> texts;
  };
  for (const bool testRun : {true, false}) {
    SCOPED_TRACE(testRun ? "test run" : "no test run");
    SetUpRecorder(100);
    GetAppSettings().m_allowOversize = TRUE;
    StoreOversizeTestRun(testRun);
    int questions = 0;
    RecorderJobHooks hooks;
    hooks.beyondCapacityDialog = [&](RECJOB_ERROR& e) {
      ++questions;
      e.action = 0x5;  // cancel all
    };
    hooks.errorDialog = [&](RECJOB_ERROR& e) {
      ++questions;
      e.action = 0x5;
      return true;
    };
    SetRecorderJobHooks(hooks);
    Operations window;
    SetProgressWindow(&window);
    messages.Clear();
    doc.DeleteContents();
    AddTrackImage(dir + "/data.iso");
    EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC, 0, 1), 0);
    SetProgressWindow(nullptr);
    EXPECT_EQ(questions, 1);
    const auto wrote = [&](const char* text) {
      return std::find(window.texts.begin(), window.texts.end(), text) != window.texts.end();
    };
    EXPECT_EQ(wrote("Test writing"), testRun) << ::testing::PrintToString(window.texts);
    EXPECT_EQ(wrote("Writing"), !testRun) << ::testing::PrintToString(window.texts);
    EXPECT_EQ(Disc().nextWritable, 0);
  }
}

TEST_F(WriteRecord, SeveralCopiesAskForEachFurtherDisc) {
  AddTrackImage(dir + "/data.iso");
  std::vector<std::string> discs = {discPath};
  SetDiscInRecorderRunner([&](const DiscInRecorderArgs& args, _DISC_EX** disc) {
    EXPECT_EQ(args.requiredTracks, 1);
    std::string next;
    EXPECT_TRUE(MakeHeldRecorder(simrec::Medium::kCdR, next) != nullptr);  // a blank disc file
    std::string error;
    EXPECT_TRUE(recorder->Load(next, error)) << error;
    discs.push_back(next);
    if (disc) *disc = nullptr;
    return TRUE;
  });
  EXPECT_EQ(doc.WriteDisc(DISCOPT_WARNEMPTY, 0, 2), 1);
  SetDiscInRecorderRunner({});
  EXPECT_EQ(Texts(), std::vector<std::string>{"Write process completed successfully"});
  ASSERT_EQ(discs.size(), 2u) << "one further disc for the second copy";
  for (const std::string& path : discs) {
    simrec::DiscFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    EXPECT_EQ(file.Disc().tracks.size(), 1u) << path;
  }
}

// A first disc that cannot take the write (a closed disc, a disc behind an open tray) is asked for as a
// further copy's disc is, with "Please insert the CD to record on"; the write goes onto the disc put in.
TEST_F(WriteRecord, FirstDiscThatCannotTakeTheWriteIsAskedFor) {
  AddTrackImage(dir + "/data.iso");
  GetAppSettings().m_finalizeMode = 0;
  ASSERT_EQ(doc.WriteDisc(DISCOPT_WARNEMPTY, 0, 1), 1);  // the disc is closed now
  for (const bool trayOut : {false, true}) {
    SCOPED_TRACE(trayOut ? "a blank disc, tray out" : "a closed disc");
    messages.Clear();
    std::string error, blank;
    if (trayOut) {
      ASSERT_TRUE(MakeHeldRecorder(simrec::Medium::kCdR, blank));
      ASSERT_TRUE(recorder->Load(blank, error)) << error;
      recorder->SetTray(simrec::Tray::kOpen);
    } else {
      recorder->SetTray(simrec::Tray::kClosed);  // the closed disc goes back in
    }
    std::vector<DiscInRecorderArgs> asked;
    std::string inserted;
    SetDiscInRecorderRunner([&](const DiscInRecorderArgs& args, _DISC_EX** disc) {
      asked.push_back(args);
      std::string why;
      EXPECT_TRUE(MakeHeldRecorder(simrec::Medium::kCdR, inserted));
      EXPECT_TRUE(recorder->Load(inserted, why)) << why;
      if (disc) *disc = nullptr;
      return TRUE;
    });
    EXPECT_EQ(doc.WriteDisc(DISCOPT_WARNEMPTY, 0, 1), 1);
    SetDiscInRecorderRunner({});
    EXPECT_EQ(Texts(), std::vector<std::string>{"Write process completed successfully"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].requiredTracks, 1) << "the disc to record on is asked for";
    simrec::DiscFile file;
    ASSERT_TRUE(file.Open(inserted, error)) << error;
    EXPECT_EQ(file.Disc().tracks.size(), 1u);
  }
}

// The main window takes nothing while the write unlocks and ejects the tray: it is disabled before the
// tray steps and enabled again after them.
TEST_F(WriteRecord, MainWindowIsDisabledAroundTheTraySteps) {
  struct TrayWatch : IDocumentHost {
    std::shared_ptr<simrec::SimRecorder> recorder;
    std::vector<std::string> seen;  // "off"/"on" with the tray's state then
    void EnableMainWindow(bool enable) override {
      const uint8_t ready[6] = {0x00, 0, 0, 0, 0, 0};
      simrec::ScsiOutcome o = recorder->Execute(ready, 6, simrec::DataDir::kNone, nullptr, 0);
      if (o.status == simrec::kStatusCheck && o.sense[12] == 0x28)  // the unit attention of the write's disc
        o = recorder->Execute(ready, 6, simrec::DataDir::kNone, nullptr, 0);
      const bool out = o.status == simrec::kStatusCheck && o.sense[12] == 0x3A;
      seen.push_back(std::string(enable ? "on" : "off") + (out ? ", tray out" : ", tray in"));
    }
  } host;
  host.recorder = recorder;
  CTessaroDoc::SetHost(&host);
  AddTrackImage(dir + "/data.iso");
  EXPECT_EQ(doc.WriteDisc(DISCOPT_WARNEMPTY, 0, 1), 1);
  CTessaroDoc::SetHost(nullptr);
  EXPECT_EQ(host.seen, (std::vector<std::string>{"off, tray in", "on, tray out"}));
}

// Without the report window (a run without a person) the summary of two recorders is the closing
// message, taken with its OK; nothing is saved and the write does not wait for anyone.
TEST_F(WriteRecord, TwoRecordersWithoutTheReportWindowCloseWithTheSummaryMessage) {
  std::string second;
  auto other = MakeHeldRecorder(simrec::Medium::kCdR, second);
  ASSERT_TRUE(other);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder, other})});
  ForgetRecorderList();
  GetAppSettings().m_recorderIds = {0x0000, 0x0100};
  GetAppSettings().m_recorderCount = 2;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  AddTrackImage(dir + "/data.iso");
  SetWriteReportDialog({});
  EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC, 0, 1), 1);
  for (DWORD id : {0x0000u, 0x0100u}) {
    ASSERT_TRUE(Q9RE_SelectRecorder(id));
    EXPECT_EQ(QueryTrayStatus(), TRAY_OUT) << "every recorder is ejected, " << id;
  }
  Q9RE_SelectRecorder(DWORD(-1));
  GetAppSettings().m_recorderIds = {0};
  GetAppSettings().m_recorderCount = 1;
  std::string heading = LoadResString(1027);
  heading = heading.substr(0, heading.find_first_of("\r\n"));
  const std::vector<std::string> texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(heading, 0), 0u) << texts[0];
}
