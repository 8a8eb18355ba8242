// The document's write: what it refuses before any worker runs, and the block sizes of track files.
#include <gtest/gtest.h>

#include <unistd.h>

#include "DocTestJobs.h"
#include "FileOps.h"
#include "MessageService.h"
#include "TestEnv.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteJob.h"

TEST(WriteDisc, RecordingAnswersNotAvailableAndNeverSuccess) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  EXPECT_EQ(doc.WriteDisc(DISCOPT_CLSDSC | DISCOPT_DAO, 1, 1), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, LoadResString(IDS_WR_RECORD_NOT_AVAILABLE));
}

TEST(WriteDisc, EmptyProjectSaysSoAndFails) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "The CD-ROM file system definition is empty.");
  EXPECT_EQ(GetCurrentWrite(), nullptr);
}

TEST(WriteDisc, TrackFileBlockBytesByDataAndSubMode) {
  const struct { WORD mode; BYTE sub; DWORD bytes; } cases[] = {
      {0, 0, 2048}, {1, 0, 2056}, {2, 0, 2324}, {3, 0, 2332}, {4, 0, 2336},
      {5, 0, 2340}, {6, 0, 2352}, {9, 0, 2352}, {6, 1, 2448}, {0, 2, 2144}, {10, 1, 96}, {11, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(TrackFileBlockBytes(c.mode, c.sub), c.bytes) << c.mode << "/" << int(c.sub);
}

TEST(WriteDisc, BuildFlagsOfTheImageCommand) {
  EXPECT_EQ(ComposeBuildFlags(kMakeImageFileOptions | DISCOPT_NOOTF, 0),
            DWORD(BUILD_ALWAYS | BUILD_IMGFILE | BUILD_FILES | BUILD_DAO));
  EXPECT_EQ(ComposeBuildFlags(DISCOPT_BUPROT, 1), DWORD(BUILD_ALWAYS | BUILD_RECORD | BUILD_BUPROT | BUILD_FINALIZE));
  EXPECT_EQ(FormatWriteText("Track %d of %s: 100%%", {"3", "x"}), "Track 3 of x: 100%");
}

// Far more than any disc folder holds: the free-space question comes, Retry asks for the file again (the
// user may pick another folder), Abort cancels before any worker is started.
TEST(WriteDisc, NotEnoughRoomAsksAndAbortCancelsBeforeWriting) {
  SetResourceLanguage("en");
  doctest::Specs()[""].tracks = {doctest::TrackSpec{TM_CDDA, 0xFFFFF000u, 0, 6, ""}};
  const std::string dir = testsupport::MakeTempDir("room");
  int asked = 0;
  SetImageFileAsker([&](CString& path, CString&) {
    ++asked;
    path = dir + "/big.q9d";
    return TRUE;
  });
  bool workerRan = false;
  SetWriteWorker([&](WRITE_JOB_PARAM*, WriteStartEvent*) -> UINT {
    workerRan = true;
    return 1;
  });
  ScopedScriptedMessages messages;
  messages.Answer(IDRETRY);
  messages.Answer(IDABORT);
  {
    CTessaroDoc doc;
    doc.Jobs().push_back(new doctest::CTestJob);
    EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 0) << "a cancel: nothing written";
  }
  SetImageFileAsker({});
  SetWriteWorker({});
  const auto shown = messages.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(asked, 2) << "Retry repeats the file question";
  EXPECT_EQ(shown[0].text.rfind("There is not enough room on " + dir + " to hold the image files.", 0), 0u)
      << shown[0].text;
  EXPECT_EQ(shown[0].type & 0xF, UINT(MB_ABORTRETRYIGNORE));
  EXPECT_FALSE(workerRan);
  EXPECT_FALSE(IsWriting());
}

namespace {

// A recorder road that takes every step; the write never gets as far as the recorder here.
class AcceptingRoad : public IRecordRoad {
 public:
  bool Select() override { return true; }
  void Deselect() override {}
  int TracksOnDisc(const ZEB_TRACKINFO*, int, LONG&) override { return 0; }
  void CloseSession() override {}
  bool Reserve() override { return true; }
  void Release() override {}
  bool DiscStep(WRITE_JOB_PARAM&, bool) override { return true; }
  int RecorderCount() override { return 1; }
};

// Installs a recorder road and a worker that only notes that it ran, for the scope's lifetime.
struct ScopedWriteDoubles {
  explicit ScopedWriteDoubles(IRecordRoad* road) {
    SetRecordRoad(road);
    SetWriteWorker([this](WRITE_JOB_PARAM*, WriteStartEvent*) -> UINT {
      workerRan = true;
      return 1;
    });
  }
  ~ScopedWriteDoubles() {
    SetRecordRoad(nullptr);
    SetWriteWorker({});
  }
  ScopedWriteDoubles(const ScopedWriteDoubles&) = delete;
  ScopedWriteDoubles& operator=(const ScopedWriteDoubles&) = delete;
  bool workerRan = false;
};

}  // namespace

// A job whose layout needs the disc written at once (its track record locks disc-at-once) is refused
// track at once, before any worker runs.
TEST(WriteDisc, JobsThatNeedDiscAtOnceAreNotWrittenTrackAtOnce) {
  SetResourceLanguage("en");
  static ZEB_TRACKOPTION option{};
  option.dwKind = TOK_WRITE_SETTINGS;
  option.write.dwSettings = TOS_DAO_ON;
  option.write.dwMask = TOS_DAO_ON;
  class NeedsDao : public doctest::CTestJob {
   public:
    WORD GetTracks(ZEB_TRACKINFO* records, int first) override {
      WORD n = CTestJob::GetTracks(records, first);
      if (records) records[0].pOptions = &option;
      return n;
    }
  };
  AcceptingRoad road;
  ScopedWriteDoubles doubles(&road);
  ScopedScriptedMessages messages;
  {
    CTessaroDoc doc;
    doc.Jobs().push_back(new NeedsDao);
    EXPECT_EQ(doc.WriteDisc(DISCOPT_CLSDSC, 1, 1), 0);
  }
  EXPECT_FALSE(doubles.workerRan);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, LoadResString(IDS_WR_NEEDS_DAO));
  EXPECT_EQ(GetCurrentWrite(), nullptr);
}

namespace {

// A recorder road that keeps what the disc step is asked for and then cancels.
class RecordingRoad : public AcceptingRoad {
 public:
  bool DiscStep(WRITE_JOB_PARAM& p, bool) override {
    ++steps;
    requirements = p.requirementFlags;
    options = p.discOptions;
    sessions = p.sessionCounter;
    return false;
  }
  int steps = 0;
  DWORD requirements = 0, options = 0;
  int sessions = 0;
};

}  // namespace

// What the tracks and the settings require of the disc: the requirement bits, CD Extra for an audio
// session followed by one more session only, CD-i for a track that asks for it.
TEST(WriteDisc, RequirementsOfTheDiscFollowTheTracks) {
  SetResourceLanguage("en");
  using doctest::TrackSpec;
  const TrackSpec audio{TM_CDDA, 300, 0, 6, ""}, data{TM_CDROM, 300, 0, 0, ""};
  const TrackSpec dataSession{TM_CDROM, 300, TF_SESSION, 0, ""}, audioSession{TM_CDDA, 300, TF_SESSION, 6, ""};
  const TrackSpec cdi{TM_CDI, 300, TF_MAKE_CDI, 2, ""};
  const struct {
    const char* name;
    std::vector<TrackSpec> tracks;
    DWORD options;
    int finalizeMode;
    DWORD requirements;
    DWORD setBits;  // of CDXTRA and CDI
    int sessions;
  } cases[] = {
      {"audio", {audio, audio}, 0, 0, 0x02, 0, 1},
      {"CD Extra", {audio, dataSession}, 0, 0, 0x03, DISCOPT_CDXTRA, 2},
      {"a third session", {audio, dataSession, dataSession}, 0, 0, 0x03, 0, 3},
      {"data first", {data, audioSession}, 0, 0, 0x03, 0, 2},
      {"CD-i", {cdi}, 0, 0, 0x04, DISCOPT_CDI, 1},
      {"finalize mode 1", {data}, 0, 1, 0x01 | 0x08, 0, 1},
      {"finalize mode 2", {data}, 0, 2, 0x01 | 0x10, 0, 1},
      {"simulation only", {data}, DISCOPT_TSTONLY | DISCOPT_TSTWR, 0, 0x01 | 0x20, 0, 1},
      {"simulation first", {data}, DISCOPT_TSTWR, 0, 0x01 | 0x40, 0, 1},
  };
  const int finalizeMode = GetAppSettings().m_finalizeMode;
  RecordingRoad road;
  ScopedWriteDoubles doubles(&road);
  ScopedScriptedMessages messages;
  for (const auto& c : cases) {
    doctest::Specs()[""].tracks = c.tracks;
    GetAppSettings().m_finalizeMode = c.finalizeMode;
    road.steps = 0;
    {
      CTessaroDoc doc;
      doc.Jobs().push_back(new doctest::CTestJob);
      EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_NOOTF | c.options, 1, 1), 0) << c.name << ": a cancel";
    }
    ASSERT_EQ(road.steps, 1) << c.name;
    EXPECT_EQ(road.requirements, c.requirements) << c.name;
    EXPECT_EQ(road.options & (DISCOPT_CDXTRA | DISCOPT_CDI), c.setBits) << c.name;
    EXPECT_EQ(road.sessions, c.sessions) << c.name;
  }
  GetAppSettings().m_finalizeMode = finalizeMode;
  EXPECT_FALSE(doubles.workerRan);
  EXPECT_TRUE(messages.Shown().empty()) << messages.Shown()[0].text;
}

// A disc image of 4 GiB or more cannot be made on a file system that caps files below 4 GiB: the
// question names the file, its size and the folder; Retry asks for the file again, Abort cancels before
// any worker runs, Ignore goes on. The tracks of one image count together; 4 GiB less a block passes.
TEST(WriteDisc, ImageOf4GiBOnAFileSystemThatCannotHoldIt) {
  SetResourceLanguage("en");
  using doctest::TrackSpec;
  const std::string fat = testsupport::MakeTempDir("fat");
  const std::string image = fat + "/big.q9d";
  SetFileSizeCapProbe([&](const char* folder) { return folder == fat ? TRUE : FALSE; });
  int asked = 0;
  SetImageFileAsker([&](CString& path, CString&) {
    ++asked;
    path = image;
    return TRUE;
  });
  bool workerRan = false;
  SetWriteWorker([&](WRITE_JOB_PARAM* p, WriteStartEvent*) -> UINT {
    workerRan = true;  // no image is made here: only whether the write went on counts
    p->result = 1;
    return 0;
  });
  constexpr DWORD kBlocks4GiB = 0x200000;  // of 2048 bytes
  const TrackSpec whole{TM_CDROM, kBlocks4GiB, 0, 0, ""}, half{TM_CDROM, kBlocks4GiB / 2, 0, 0, ""};
  const struct {
    const char* name;
    std::vector<TrackSpec> tracks;
    std::vector<int> answers;  // a free-space question, where the disk is smaller, gets Abort
    int sizeQuestions;
    int fileQuestions;
    bool goesOn;
  } cases[] = {
      {"one track, Abort", {whole}, {IDABORT}, 1, 1, false},
      {"two tracks into one image, Retry then Abort", {half, half}, {IDRETRY, IDABORT}, 2, 2, false},
      {"Ignore", {whole}, {IDIGNORE, IDABORT}, 1, 1, true},
      {"4 GiB less a block", {TrackSpec{TM_CDROM, kBlocks4GiB - 1, 0, 0, ""}}, {IDABORT}, 0, 1, true},
  };
  for (const auto& c : cases) {
    doctest::Specs()[""].tracks = c.tracks;
    asked = 0;
    workerRan = false;
    ScopedScriptedMessages messages;
    for (int a : c.answers) messages.Answer(a);
    {
      CTessaroDoc doc;
      doc.Jobs().push_back(new doctest::CTestJob);
      EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), c.goesOn ? 1 : 0) << c.name << ": Abort cancels";
    }
    int sizeQuestions = 0;
    for (const MessageRequest& m : messages.Shown()) {
      if (m.text.rfind("The file\n" + image + "\nabout to be created will have a size of 4", 0) != 0) continue;
      ++sizeQuestions;
      EXPECT_NE(m.text.find("The file system of " + fat + " cannot hold files of 4 GB or more."), std::string::npos)
          << m.text;
      EXPECT_EQ(m.type & 0xF, UINT(MB_ABORTRETRYIGNORE)) << c.name;
    }
    EXPECT_EQ(sizeQuestions, c.sizeQuestions) << c.name;
    EXPECT_EQ(asked, c.fileQuestions) << c.name;
    if (!c.goesOn) {
      EXPECT_FALSE(workerRan) << c.name;
    } else if (messages.Shown().size() == size_t(c.sizeQuestions)) {
      EXPECT_TRUE(workerRan) << c.name;  // no free-space question came in its way
    }
    EXPECT_NE(::access(image.c_str(), F_OK), 0) << c.name;
  }
  SetFileSizeCapProbe({});
  SetImageFileAsker({});
  SetWriteWorker({});
}

namespace {

// A recorder road whose disc step, as a slow drive's answer is waited for with the window served, meets
// every road that would replace or close the project.
class ReplacingRoad : public AcceptingRoad {
 public:
  explicit ReplacingRoad(CTessaroDoc*& doc) : doc_(doc) {}
  bool DiscStep(WRITE_JOB_PARAM& p, bool) override {
    refused = {!doc_->FileNew(), !doc_->FileOpen("other.cpj"), !doc_->CloseDocument()};
    jobsKept = doc_->Jobs().size();
    jobOfTheWrite = p.document == doc_;
    return false;
  }
  std::vector<bool> refused;
  size_t jobsKept = 0;
  bool jobOfTheWrite = false;

 private:
  CTessaroDoc*& doc_;
};

}  // namespace

// A write belongs to the project it was asked for: New, Open and Close given while it waits are refused
// with a word, and its project stays; once the write is over the project may go.
TEST(WriteDisc, TheProjectOfAWriteIsNeitherReplacedNorClosedWhileItWaits) {
  SetResourceLanguage("en");
  CTessaroDoc* current = nullptr;
  ReplacingRoad road(current);
  ScopedWriteDoubles doubles(&road);
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  current = &doc;
  doctest::Specs()[""].tracks = {doctest::TrackSpec{TM_CDROM, 300, 0, 0, ""}};
  doc.Jobs().push_back(new doctest::CTestJob);
  doc.SetModifiedFlag(TRUE);  // without the rule, "Save changes?" would be asked
  EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_NOOTF, 1, 1), 0);
  EXPECT_EQ(road.refused, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(road.jobsKept, 1u);
  EXPECT_TRUE(road.jobOfTheWrite);
  ASSERT_EQ(messages.Shown().size(), 3u);
  for (const auto& shown : messages.Shown())
    EXPECT_EQ(shown.text, "The recorder is still working for this project. Close the project or open another one once it is done.");
  messages.Answer(IDNO);
  EXPECT_TRUE(doc.CloseDocument()) << "the write is over";
  EXPECT_TRUE(doc.Jobs().empty());
}

namespace {

// A recorder road whose disc step, waited for with the window served, meets a second write of the same
// project (Make Disc Image File, Record, the pane's Disc Image), a view switch that asks for the track
// list again, and a track deleted.
class NestingRoad : public AcceptingRoad {
 public:
  explicit NestingRoad(CTessaroDoc& doc) : doc_(doc) {}
  bool DiscStep(WRITE_JOB_PARAM& p, bool) override {
    writingAtTheStep = IsWriting() != FALSE;
    tableAtTheStep = p.table;
    tableIsTheDocuments = GetTrackTable() == p.table;
    doc_.OnMakeDiscImageFile();
    secondWrite = doc_.WriteDisc(DISCOPT_DAO | DISCOPT_NOOTF, 1, 1);
    vetoRefused = doc_.VetoWrite(kImageCommandRequest);
    ZEB_TRACKINFO* shown = nullptr;
    doc_.GetTracks(&shown, FALSE, 0);
    tableKept = shown == p.table && GetTrackTable() == p.table;
    jobDeleted = doc_.DeleteJob(doc_.Jobs().front()) != 0;
    return true;
  }
  bool writingAtTheStep = false, tableIsTheDocuments = false, tableKept = false, jobDeleted = true, vetoRefused = false;
  const ZEB_TRACKINFO* tableAtTheStep = nullptr;
  int secondWrite = -1;

 private:
  CTessaroDoc& doc_;
};

}  // namespace

// A write takes its own track table when it is asked for, and from then on the project is being written:
// a second write asked while the first waits for the drive is refused with a word, and neither it nor a
// view asking for the track list again rebuilds the table the waiting write goes on with.
TEST(WriteDisc, ASecondWriteWhileTheFirstWaitsIsRefusedAndTheTableStaysTheFirsts) {
  SetResourceLanguage("en");
  doctest::Specs()[""].tracks = {doctest::TrackSpec{TM_CDROM, 300, 0, 0, ""}, doctest::TrackSpec{TM_CDROM, 300, 0, 0, ""}};
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  NestingRoad road(doc);
  SetRecordRoad(&road);
  int imagesAsked = 0;
  SetImageFileAsker([&](CString&, CString&) {
    ++imagesAsked;
    return FALSE;
  });
  std::vector<const ZEB_TRACKINFO*> workerTables;
  std::vector<int> workerCounts;
  std::vector<WORD> workerModes;
  SetWriteWorker([&](WRITE_JOB_PARAM* p, WriteStartEvent* start) -> UINT {
    start->Wait();
    workerTables.push_back(p->table);
    workerCounts.push_back(p->trackCount);
    for (int i = 0; i < p->trackCount; ++i) workerModes.push_back(p->table[i].wTrackMode);  // read under ASan
    p->result = 1;
    return 0;
  });
  doc.Jobs().push_back(new doctest::CTestJob);
  EXPECT_FALSE(IsWriting());
  EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_NOOTF, 1, 1), 1);
  SetRecordRoad(nullptr);
  SetImageFileAsker({});
  SetWriteWorker({});
  EXPECT_TRUE(road.writingAtTheStep) << "the project is being written from the moment the write was asked for";
  EXPECT_TRUE(road.tableIsTheDocuments);
  EXPECT_EQ(imagesAsked, 0) << "the image write nested in the waiting one ran";
  EXPECT_EQ(road.secondWrite, 0);
  EXPECT_TRUE(road.vetoRefused);
  EXPECT_TRUE(road.tableKept) << "the write's table was rebuilt under it";
  EXPECT_FALSE(road.jobDeleted) << "a job of the write under way was deleted";
  EXPECT_EQ(doc.Jobs().size(), 1u);
  EXPECT_EQ(workerTables, std::vector<const ZEB_TRACKINFO*>{road.tableAtTheStep});
  EXPECT_EQ(workerCounts, std::vector<int>{2});
  EXPECT_EQ(workerModes, (std::vector<WORD>{TM_CDROM, TM_CDROM}));
  ASSERT_EQ(messages.Shown().size(), 3u);
  for (const auto& shown : messages.Shown())
    EXPECT_EQ(shown.text, "A write of this project is under way. Try again once it is over.");
  EXPECT_FALSE(IsWriting());
  EXPECT_FALSE(doc.IsBeingWritten());
}
