// Track rows of a two-session disc that outside tools wrote to the simulated recorder: by SCSI commands
// and through the recording engine, checked against what simdrive reports of the disc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "AppSettings.h"
#include "OutsideTools.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SrcDiscItems.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "aspi.h"
#include "sessmgr.h"

namespace {

using testsupport::RunTool;

// A bare container whose fills add nothing, so its rows can only come from the listing call under
// test. It is created with one reference, and AddRef(FALSE) deletes it.
class Tracks : public CSrcContainer {
 public:
  Tracks() : CSrcContainer(SRC_FOLDER, nullptr) {}
  const char* GetName(CString& out) override { return (out = "tracks").c_str(); }
  BOOL GetTypeName(CString& out) override { return out.clear(), FALSE; }
  LONGLONG GetSize() override { return -1; }
  BOOL FillChildren(BOOL) override { return TRUE; }
  BOOL FillItems() override { return TRUE; }
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }
  BOOL CanHaveChildren() override { return FALSE; }
};

// One track as simdrive reports it; start and length are in blocks, and the position in expected_
// gives the track number less one.
struct Expected {
  int session;
  DWORD start, length;
};

class DiscTracksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_ = testsupport::HelperDir() + "/../bench";
    if (access((bench_ + "/libsimdrive.so").c_str(), R_OK) != 0) GTEST_SKIP() << "libsimdrive.so not built";
    SetResourceLanguage("en");
  }
  // Runs after a skipped SetUp too. The recorder list and the session go before the bus they were
  // made from, and the last rescan runs with no bus set.
  void TearDown() override {
    ForgetRecorderList();
    HvlCloseSession();
    aspi::SetBuses({});
    sessmgr::RescanDrives();
  }
  // Runs a tool with the simulated drive preloaded, which finds its disc through SIMDRIVE_DISC.
  // Both variables are set in this process for the child to inherit, and removed at once so that
  // tools run by plain RunTool do not get them.
  testsupport::ToolOutput Drive(const std::vector<std::string>& argv) {
    setenv("SIMDRIVE_DISC", disc_.c_str(), 1);
    setenv("LD_PRELOAD", (bench_ + "/libsimdrive.so").c_str(), 1);
    testsupport::ToolOutput out = RunTool(argv);
    unsetenv("LD_PRELOAD");
    unsetenv("SIMDRIVE_DISC");
    return out;
  }
  // Two sessions: "FIRST" burnt by cdrskin, "SECOND" appended by xorriso.
  void WriteTwoSessions() {
    const std::string dir = testsupport::MakeTempDir("twosessions");
    disc_ = dir + "/disc";
    ASSERT_EQ(RunTool({bench_ + "/simdrive", "new", disc_, "cdr"}).status, 0);
    ASSERT_TRUE(testsupport::WriteFile(dir + "/a.txt", "first\n"));
    ASSERT_EQ(RunTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", dir + "/s1.iso", "-V", "FIRST", "-R", dir + "/a.txt"}).status, 0);
    // -multi leaves the disc open for another session; without it xorriso could not append
    // "SECOND".
    ASSERT_EQ(Drive({"cdrskin", "dev=/dev/sr9", "-tao", "-multi", dir + "/s1.iso"}).status, 0);
    ASSERT_TRUE(testsupport::WriteFile(dir + "/b.txt", "second\n"));
    ASSERT_EQ(Drive({"xorriso", "-dev", "/dev/sr9", "-volid", "SECOND", "-map", dir + "/b.txt", "/b.txt", "-commit"}).status, 0);
    // "track N: session S, mode 1, start X, length Y"
    std::istringstream info(RunTool({bench_ + "/simdrive", "info", disc_}).out);
    for (std::string line; std::getline(info, line);) {
      int track = 0, session = 0, mode = 0;
      unsigned start = 0, length = 0;
      // sscanf must fill all five fields, so other lines of the report are passed over. "track 2:
      // session 2, mode 1, start 12000, length 300" is kept as {2, 12000, 300}.
      if (std::sscanf(line.c_str(), "track %d: session %d, mode %d, start %u, length %u", &track, &session, &mode,
                      &start, &length) == 5)
        expected_.push_back({session, start, length});
    }
    ASSERT_EQ(expected_.size(), 2u);
    // The bus gets the disc file only after the outside tools are done with it, and the drive scan
    // comes after both the bus and the session exist.
    aspi::SetBuses({aspi::MakeSimulatedBus(disc_, nullptr)});
    HOST_ADAPTER* head = nullptr;
    ASSERT_EQ(HvlOpenSession(&head), 0u);
    sessmgr::RescanDrives();
    ASSERT_EQ(sessmgr::Drives().size(), 1u);
    drive_ = sessmgr::Drives()[0];
  }
  // Serves both listings. The cast is unchecked, so either way of listing must produce rows that
  // are CSrcTrackItem.
  void ExpectRows(CSrcContainer& box) {
    ASSERT_EQ(box.Items().size(), expected_.size());
    for (size_t i = 0; i < expected_.size(); ++i) {
      auto* row = static_cast<CSrcTrackItem*>(box.Items()[i]);
      SCOPED_TRACE(i);
      // Track numbers run on across sessions: the second row is track 2 of session 2, not track 1
      // again.
      EXPECT_EQ(row->GetTrackNumber(), int(i + 1));
      EXPECT_EQ(row->GetStart(), expected_[i].start);
      EXPECT_EQ(row->GetLength(), expected_[i].length);  // the first session's run-out and lead-in are not counted
      EXPECT_EQ(row->GetSession(), expected_[i].session);
    }
  }
  std::string bench_, disc_;
  std::vector<Expected> expected_;
  sessmgr::Drive drive_;
};

// Lists one disc both ways and expects the same numbers, starts, lengths and sessions; only the
// contents column differs, "Data" by SCSI commands and the volume label through the engine.
TEST_F(DiscTracksTest, TwoSessionsBySCSIAndThroughTheEngine) {
  TESSARO_REQUIRE_TOOL("cdrskin");
  TESSARO_REQUIRE_TOOL("xorriso");
  WriteTwoSessions();
  EXPECT_TRUE(IsFileSystemDisc(drive_.host, drive_.target, drive_.lun));

  auto* scsi = new Tracks;
  ASSERT_TRUE(scsi->ListDiscViaScsi(drive_.host, drive_.target, drive_.lun));
  ExpectRows(*scsi);
  SrcDispInfo info;
  info.subItem = 2;
  scsi->Items()[0]->GetDispInfo(info);
  EXPECT_EQ(info.text, "Data");
  scsi->AddRef(FALSE);

  // The chosen recorder is listed through the engine, with the label of each session.
  CAppSettings& settings = GetAppSettings();
  // The same packing as in the recorder settings: host in the lowest byte, then target, then lun.
  // The settings must name the drive before the refresh, which builds the engine's list from them.
  const DWORD packed = DWORD(drive_.host) | DWORD(drive_.target) << 8 | DWORD(drive_.lun) << 16;
  settings.m_recorderIds = {packed};
  settings.m_recorderCount = 1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  auto* engine = new Tracks;
  // 1 means listed in full; 2 would mean that a data track could not be read.
  EXPECT_EQ(engine->ListDiscViaEngine(drive_.host, drive_.target, drive_.lun), 1);
  ExpectRows(*engine);
  std::vector<std::string> contents;
  for (CSrcItem* row : engine->Items()) {
    ASSERT_EQ(row->GetType(), SRC_ENGINE_TRACK);
    info.subItem = 2;
    row->GetDispInfo(info);
    contents.push_back(info.text);
    EXPECT_TRUE(static_cast<CSrcEngineTrackItem*>(row)->GetIsoFlag());
  }
  EXPECT_EQ(contents, (std::vector<std::string>{"ISO 9660: FIRST", "ISO 9660: SECOND"}));
  EXPECT_EQ(GetSelectedRecorder(), nullptr);  // a recorder selected for the listing is deselected again

  // Dragging the rows makes an engine-track payload that names the ISO 9660 tracks.
  CDragInfo drag;
  int index = 0;
  // The first row starts the payload for two rows, then each row adds itself, with index carried
  // from one call to the next.
  ASSERT_TRUE(engine->Items()[0]->BeginDrag(&drag, 2));
  for (CSrcItem* row : engine->Items()) ASSERT_TRUE(row->AddToDrag(&drag, &index));
  DRAG_ENGINE_TRACK second{};
  // Entries count from 0, so entry 1 is the second row, which holds track 2.
  ASSERT_TRUE(drag.GetEngineTrack(second, 1));
  EXPECT_EQ(second.track.dwTrack, 2u);
  EXPECT_EQ(second.bIsoFileSystem, 1u);
  EXPECT_EQ(drag.Classes(), DRAG_CLASS_PICTURE);  // data tracks
  engine->AddRef(FALSE);
  // The settings object is shared by the whole process, so the chosen recorder is taken out again
  // for later tests.
  settings.m_recorderIds = {kNoRecorderId};
  settings.m_recorderCount = 0;
}

}  // namespace
