// The recorder's own drive dropped on a data project while the drive takes ten seconds a command: its disc
// is read aside, the window answering meanwhile (a second drop then adds nothing), and "Import or Copy?"
// comes when the drive answered.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>

#include "../../tests/FSysFixture.h"
#include "../../tests/SimulatedDisc.h"
#include "DragInfo.h"
#include "DriveAnswers.h"
#include "MessageService.h"
#include "OutsideTools.h"
#include "ProjectHold.h"
#include "RecordRoad.h"
#include "SessionImportDrop.h"
#include "SimRecorder.h"

namespace {

class SlowRecorderDropTest : public FSysJobTest {
 protected:
  void TearDown() override {
    SetDriveQuestionRunner(nullptr);
    SetImportOrCopyPromptHandler({});
    SetMountedDriveLookup({});
    RemoveSimulatedRecorders();
    FSysJobTest::TearDown();
  }
  ScopedScriptedMessages messages;
};

TEST_F(SlowRecorderDropTest, DiscIsReadWhileTheWindowAnswers) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  EXPECT_EQ(Capture({"mkdir", "-p", base + "/src"}), "");
  testsupport::WriteFile(base + "/src/old.txt", "old\n");
  int status = 0;
  Capture({"genisoimage", "-quiet", "-J", "-o", base + "/old.iso", base + "/src"}, &status);
  ASSERT_EQ(status, 0);
  InsertImageDisc(base + "/old.disc", testsupport::ReadFile(base + "/old.iso"), false);
  // The same disc in a recorder whose answers can be slowed.
  auto recorder = std::make_shared<simrec::SimRecorder>();
  std::string error;
  ASSERT_TRUE(recorder->Load(base + "/old.disc", error)) << error;
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ASSERT_TRUE(SelectCurrentRecorder());
  const _q9recengdevice chosen = *GetSelectedRecorder();
  DeselectRecorder();
  const std::string mount = base + "/src";  // stands for where the recorder's disc is mounted
  SetMountedDriveLookup([&](const std::string& path, LONG& host, LONG& target, LONG& lun) {
    host = chosen.host;
    target = chosen.target;
    lun = chosen.lun;
    return path == mount;
  });
  int asked = 0;
  SetImportOrCopyPromptHandler([&] {
    ++asked;
    return kImportOrCopyImport;
  });
  SetDriveQuestionRunner(&AskDriveServingTheWindow);
  const auto drop = [&] {
    CDragInfo drag;
    EXPECT_TRUE(drag.Create(1, DRAG_KIND_FILES));
    WIN32_FIND_DATA record{};
    record.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    std::snprintf(record.cFileName, sizeof record.cFileName, "%s", mount.c_str());
    EXPECT_TRUE(drag.SetFile(record, 0));
    return job->DoDrop(&drag, 0, 0, 1003);
  };

  recorder->SetAnswerDelay(std::chrono::seconds(10));
  bool dropped = false, added = false, secondAdded = true, waitingAtTheTick = false, heldAtTheTick = false;
  int ticks = 0, askedAtTheTick = -1;
  QTimer clock;
  clock.setInterval(50);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    if (++ticks != 5) return;
    waitingAtTheTick = !dropped;
    heldAtTheTick = ProjectHeld();
    askedAtTheTick = asked;
    secondAdded = drop();  // the same drop again while the drive is asked
    recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  });
  clock.start();
  QTimer::singleShot(0, [&] {
    added = drop();
    dropped = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return dropped && ticks >= 5; }, 120000));
  EXPECT_TRUE(waitingAtTheTick) << "the window waited for the drive";
  EXPECT_TRUE(heldAtTheTick) << "the project could be replaced while the drive was asked";
  EXPECT_FALSE(ProjectHeld());
  EXPECT_EQ(askedAtTheTick, 0);
  EXPECT_FALSE(secondAdded);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(added);
  CFsFileEntry* old = job->GetRoot()->FindFile("old.txt", TRUE, -1, FALSE);
  EXPECT_TRUE(job->m_bImportedSession && old && old->TestFlags(FSE_PREVSESSION));
  EXPECT_EQ(GetSelectedRecorder(), nullptr);
}

}  // namespace
