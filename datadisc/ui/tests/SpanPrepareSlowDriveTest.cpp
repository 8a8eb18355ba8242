// A spanned set's write prepared while the recorder takes ten seconds a command: the disc is read aside,
// the window answering meanwhile; the same write asked again before the drive answered does nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <memory>

#include "../../tests/FSysFixture.h"
#include "DriveAnswers.h"
#include "HeldRecorder.h"
#include "MessageService.h"
#include "ProjectHold.h"
#include "ProjectTypes.h"
#include "RecordRoad.h"

namespace {

class SpanPrepareSlowDriveTest : public FSysJobTest {
 protected:
  // The question runner, the selected recorder, the recorder list and the buses are set outside
  // the fixture and would otherwise carry over into the next test.
  void TearDown() override {
    SetDriveQuestionRunner(nullptr);
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
    FSysJobTest::TearDown();
  }
  ScopedScriptedMessages messages;
};

TEST_F(SpanPrepareSlowDriveTest, DiscIsReadWhileTheWindowAnswers) {
  job->Init(nullptr, nullptr, FindProjectType("VLLAP"), JOBMODE_NEW);
  job->New();
  ASSERT_TRUE(job->m_bSpanning);
  const std::string program = base + "/program/";
  mkdir(program.c_str(), 0755);
  std::ofstream(program + "LAYERLAP.EXE") << std::string(3000, 'L');
  std::ofstream(program + "LLAUTORN.INF") << "[autorun]\r\nopen=LAYERLAP.EXE\r\n";
  GetAppSettings().m_programFolder = program;
  mkdir((base + "/src").c_str(), 0755);
  std::ofstream(base + "/src/note.txt") << "a note\n";
  ASSERT_TRUE(job->GetRoot()->AddFolderContents((base + "/src").c_str(), FSA_ISO | FSA_JOLIET, nullptr));

  std::string disc;
  auto recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
  ASSERT_TRUE(recorder);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  GetAppSettings().m_recorderIds = {0};
  GetAppSettings().m_recorderCount = 1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  ASSERT_TRUE(SelectCurrentRecorder());
  SetDriveQuestionRunner(&AskDriveServingTheWindow);

  // The delay starts only here, so finding and selecting the recorder above runs at full speed.
  recorder->SetAnswerDelay(std::chrono::seconds(10));
  bool prepared = false, waitingAtTheTick = false, heldAtTheTick = false;
  // 99 is neither of the expected results, 0 and 1, so a call that never ran fails the checks.
  DWORD first = 99, second = 99;
  int ticks = 0;
  QTimer clock;
  clock.setInterval(50);
  // Ticks arrive during the preparation only if the wait for the drive serves the event loop. The
  // fifth comes after about 250 ms, well within a ten-second command, and the checks run on that
  // tick alone.
  QObject::connect(&clock, &QTimer::timeout, [&] {
    if (++ticks != 5) return;
    waitingAtTheTick = !prepared;
    heldAtTheTick = ProjectHeld();
    // This call is nested in the first one, which is still on the stack waiting for the drive. It
    // must return 1 at once instead of starting a second preparation.
    second = job->PrepareBuild(0);  // the write asked again meanwhile
    // Without this, each further command of the first call would take ten seconds too.
    recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  });
  clock.start();
  QTimer::singleShot(0, [&] {
    first = job->PrepareBuild(0);
    // Set only once the call has returned, so a false value at the tick means the first call is
    // still waiting.
    prepared = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared && ticks >= 5; }, 120000));
  EXPECT_TRUE(waitingAtTheTick) << "the window waited for the drive";
  EXPECT_TRUE(heldAtTheTick) << "the project could be replaced while the drive was asked";
  // The hold seen at the tick must be released when the preparation ends.
  EXPECT_FALSE(ProjectHeld());
  EXPECT_EQ(second, 1u) << "the second write went on";
  EXPECT_EQ(first, 0u) << ::testing::PrintToString(messages.Shown().size());
  EXPECT_EQ(job->PrepareBuild(0), 0u);  // and once the drive answered, the write goes on again
}

}  // namespace
