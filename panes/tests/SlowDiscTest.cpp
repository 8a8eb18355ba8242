// Opening a CD drive's tracks in the source browser with a drive that takes ten seconds a command: the
// disc is read on a worker, the window answering meanwhile, and the rows come when the drive answered.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <fstream>
#include <memory>

#include "CSourceBrowserWnd.h"
#include "MessageService.h"
#include "MountTable.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "SourceRowsModel.h"
#include "SrcTextIds.h"
#include "SystemInfo.h"
#include "TestEnv.h"
#include "aspi.h"
#include "sessmgr.h"

namespace {

// A finalized audio CD of two tracks.
simrec::SimDisc AudioCd() {
  simrec::SimDisc disc = simrec::MakeBlankDisc(simrec::Medium::kCdR);
  for (int i = 0; i < 2; ++i) {
    simrec::SimTrack& t = disc.AddTrack();
    t.kind = simrec::TrackKind::kAudio;
    t.control = 0;
    t.start = i * 1500;
    t.length = 1500;
    t.closed = true;
  }
  disc.sessions.back().leadOut = 3000;
  disc.sessions.back().closed = true;
  disc.finalized = true;
  return disc;
}

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const std::string& name) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0).toStdString() == name) return parent->child(i);
  return nullptr;
}

TEST(SlowDisc, TracksOfASlowDriveComeWhileTheWindowAnswers) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir("slowdisc");
  const std::string mounts = dir + "/mountinfo";
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(mounts);
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(dir + "/disc", AudioCd(), error)) << error;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  ASSERT_TRUE(recorder->Load(dir + "/disc", error)) << error;
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  OpenScsiTransports(nullptr);
  sessmgr::RescanDrives();
  {
    CSourceBrowserWnd browser;
    browser.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.AsksDrives(); }, 30000));
    QTreeWidgetItem* computer = browser.Tree()->topLevelItem(0)->child(0);
    browser.Tree()->expandItem(computer);
    QTreeWidgetItem* drive = Child(computer, "D:");
    ASSERT_NE(drive, nullptr);

    // Each step with the slow drive: the clock's tenth tick finds the disc still being read (and ends the
    // drive's slowness); then the answer is waited for.
    const auto slowly = [&](const std::function<void()>& step) {
      recorder->SetAnswerDelay(std::chrono::seconds(10));
      bool stepped = false, readingAtTheTick = false;
      int ticks = 0;
      QTimer clock;
      clock.setInterval(50);
      QObject::connect(&clock, &QTimer::timeout, [&] {
        if (++ticks != 10) return;  // past the list's 300 ms before it shows a selected container
        readingAtTheTick = stepped && browser.ReadsDisc();
        recorder->SetAnswerDelay(std::chrono::milliseconds(0));
      });
      clock.start();
      QTimer::singleShot(0, [&] {
        step();
        stepped = true;
      });
      EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 10 && stepped && !browser.ReadsDisc(); }, 120000));
      return readingAtTheTick;
    };

    // The drive opens in the tree: its disc holds no files, only its "<Tracks>".
    EXPECT_TRUE(slowly([&] { browser.Tree()->expandItem(drive); })) << "the window waited for the drive";
    const std::string tracks = LoadResString(IDS_SRC_TRACKS_FOLDER);
    QTreeWidgetItem* tracksItem = Child(drive, tracks);
    ASSERT_NE(tracksItem, nullptr);
    ASSERT_EQ(drive->childCount(), 1);

    // "<Tracks>" shows the two track rows.
    EXPECT_TRUE(slowly([&] { browser.Tree()->setCurrentItem(tracksItem); })) << "the window waited for the drive";
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.Rows()->rowCount() == 2; }, 30000));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(browser.Rows()->Row(i)->GetParent(), browser.ShownContainer()) << i;
    EXPECT_TRUE(messages.Shown().empty());
  }
  CloseScsiTransports();
  aspi::SetBuses({});
  sessmgr::RescanDrives();
  SetSourceMountTable("");
}

}  // namespace
