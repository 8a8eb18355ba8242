// The document's write: what it refuses before any worker runs, and the block sizes of track files.
#include <gtest/gtest.h>

#include "DocTestJobs.h"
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
    EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1) << "a cancel";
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
  SetRecordRoad(&road);
  bool workerRan = false;
  SetWriteWorker([&](WRITE_JOB_PARAM*, WriteStartEvent*) -> UINT {
    workerRan = true;
    return 1;
  });
  ScopedScriptedMessages messages;
  {
    CTessaroDoc doc;
    doc.Jobs().push_back(new NeedsDao);
    EXPECT_EQ(doc.WriteDisc(DISCOPT_CLSDSC, 1, 1), 0);
  }
  SetRecordRoad(nullptr);
  SetWriteWorker({});
  EXPECT_FALSE(workerRan);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, LoadResString(IDS_WR_NEEDS_DAO));
  EXPECT_EQ(GetCurrentWrite(), nullptr);
}
