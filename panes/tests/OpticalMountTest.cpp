// A drive whose disc the system mounts after "Computer" was listed is one row, the mounted volume with the
// drive's address, not the volume and a second row for the drive.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

#include "CSourceBrowserWnd.h"
#include "EmulatorControl.h"
#include "MessageService.h"
#include "MountTable.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "SystemInfo.h"
#include "TestEnv.h"
#include "aspi.h"
#include "sessmgr.h"

namespace {

// A simulated recorder that answers as /dev/sr9, as a real drive's node is named.
class DeviceNodeBus : public aspi::ScsiBus {
 public:
  explicit DeviceNodeBus(std::shared_ptr<aspi::ScsiBus> inner) : inner_(std::move(inner)) {}
  std::string Identifier() const override { return inner_->Identifier(); }
  bool HasTarget(BYTE target, BYTE lun) const override { return inner_->HasTarget(target, lun); }
  std::string DevicePath(BYTE, BYTE) const override { return "/dev/sr9"; }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeoutMs) override {
    return inner_->Execute(target, lun, dir, cdb, cdbLength, data, length, timeoutMs);
  }

 private:
  std::shared_ptr<aspi::ScsiBus> inner_;
};

std::vector<std::string> ComputerRows(CSourceBrowserWnd& browser) {
  QTreeWidgetItem* computer = browser.Tree()->topLevelItem(0)->child(0);
  browser.Tree()->expandItem(computer);
  std::vector<std::string> rows;
  for (int i = 0; i < computer->childCount(); ++i) rows.push_back(computer->child(i)->text(0).toStdString());
  return rows;
}

TEST(OpticalMount, DiscMountedAfterTheListingIsOneRow) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir("opticalmount");
  const std::string mounts = dir + "/mountinfo";
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(mounts);
  aspi::SetBuses({std::make_shared<DeviceNodeBus>(aspi::MakeSimulatedBus(dir + "/blank", nullptr))});
  OpenScsiTransports(nullptr);
  sessmgr::RescanDrives();  // the drive is found while its disc is not mounted
  {
    CSourceBrowserWnd browser;
    browser.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.AsksDrives(); }, 30000));
    const std::vector<std::string> before = ComputerRows(browser);
    ASSERT_EQ(before.size(), 2u);

    std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          << "40 22 11:9 / " << dir << "/disc ro - iso9660 /dev/sr9 ro\n";
    EXPECT_TRUE(browser.OnDeviceChange());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.AsksDrives(); }, 30000));
    const std::vector<std::string> after = ComputerRows(browser);
    EXPECT_EQ(after.size(), 2u) << after.back();
    EXPECT_EQ(std::count(after.begin(), after.end(), "/dev/sr9"), 0);
  }
  CloseScsiTransports();
  aspi::SetBuses({});
  sessmgr::RescanDrives();
  SetSourceMountTable("");
}

// Drives that come or go while the program runs change "Computer": F5 on the tree, a mount change and the
// recorder list read again each list the drives as they are now. A drive whose disc is not mounted is named as
// the record pane names it, so two drives never look alike.
TEST(OpticalMount, DrivesThatComeAndGoChangeComputer) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir("drivescome");
  const std::string mounts = dir + "/mountinfo";
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(mounts);
  aspi::SetBuses({});
  OpenScsiTransports(nullptr);
  sessmgr::RescanDrives();
  {
    CSourceBrowserWnd browser;
    browser.show();
    browser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    const std::vector<std::string> before = ComputerRows(browser);
    ASSERT_EQ(before, std::vector<std::string>{"/ (ext4)"});

    // Two drives come: F5 with the tree focused reads them.
    aspi::SetBuses({aspi::MakeSimulatedBus(dir + "/one.disc," + dir + "/two.disc", nullptr)});
    browser.Tree()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.Tree()->hasFocus(); }, 2000));
    browser.OnCommand(IDC_SRC_REFRESH);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.AsksDrives(); }, 30000));
    EXPECT_EQ(ComputerRows(browser), (std::vector<std::string>{"/ (ext4)", "D:", "E:"}));

    // One goes: the mount change that follows leaves only the other.
    aspi::SetBuses({aspi::MakeSimulatedBus(dir + "/one.disc", nullptr)});
    EXPECT_TRUE(browser.OnDeviceChange());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.AsksDrives(); }, 30000));
    EXPECT_EQ(ComputerRows(browser), (std::vector<std::string>{"/ (ext4)", "D:"}));

    // A recorder list read again (a driver assigned) brings the drives as they are then.
    aspi::SetBuses({});
    RefreshRecorderList(TRUE);
    browser.OnCommand(IDC_SRC_RESCAN_CD);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.AsksDrives(); }, 30000));
    EXPECT_EQ(ComputerRows(browser), before);
  }
  CloseScsiTransports();
  aspi::SetBuses({});
  sessmgr::RescanDrives();
  ForgetRecorderList();
  SetSourceMountTable("");
}

// A mount change with a drive that takes ten seconds a command: "Computer" asks the drives on a worker, the
// window answering meanwhile, and lists them again when their answer came.
TEST(OpticalMount, MountChangeWithASlowDriveLeavesTheWindowAnswering) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir("slowcomputer");
  const std::string mounts = dir + "/mountinfo";
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(mounts);
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(dir + "/disc", simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) << error;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  ASSERT_TRUE(recorder->Load(dir + "/disc", error)) << error;
  aspi::SetBuses({});
  OpenScsiTransports(nullptr);
  sessmgr::RescanDrives();
  {
    CSourceBrowserWnd browser;
    browser.show();
    ASSERT_EQ(ComputerRows(browser), std::vector<std::string>{"/ (ext4)"});
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    recorder->SetAnswerDelay(std::chrono::seconds(10));
    bool changed = false, askingAtTheTick = false;
    int ticks = 0;
    QTimer clock;
    clock.setInterval(50);
    QObject::connect(&clock, &QTimer::timeout, [&] {
      if (++ticks != 5) return;
      askingAtTheTick = changed && browser.AsksDrives();
      recorder->SetAnswerDelay(std::chrono::milliseconds(0));
    });
    clock.start();
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(browser.OnDeviceChange());
      changed = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5 && !browser.AsksDrives(); }, 120000));
    EXPECT_TRUE(askingAtTheTick) << "the window waited for the drives";
    EXPECT_EQ(ComputerRows(browser), (std::vector<std::string>{"/ (ext4)", "D:"}));
  }
  CloseScsiTransports();
  aspi::SetBuses({});
  sessmgr::RescanDrives();
  SetSourceMountTable("");
}

// A volume mounted while the drives take ten seconds a command shows at once, the drive listed meanwhile
// as it last answered; "Computer" is the same once the drives answered.
TEST(OpticalMount, ANewMountShowsBeforeASlowDriveAnswers) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir("slowmount");
  const std::string stick = testsupport::MakeTempDir("stick");
  const std::string mounts = dir + "/mountinfo";
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(mounts);
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(dir + "/disc", simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) << error;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  ASSERT_TRUE(recorder->Load(dir + "/disc", error)) << error;
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  OpenScsiTransports(nullptr);
  sessmgr::RescanDrives();
  {
    CSourceBrowserWnd browser;
    browser.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.AsksDrives(); }, 30000));
    ASSERT_EQ(ComputerRows(browser), (std::vector<std::string>{"/ (ext4)", "D:"}));
    std::ofstream(mounts, std::ios::app) << "31 22 8:49 / " + stick + " rw - exfat /dev/sdd1 rw\n";
    recorder->SetAnswerDelay(std::chrono::seconds(10));
    const std::vector<std::string> withTheStick{"/ (ext4)", stick + " (exfat)", "D:"};
    std::vector<std::string> rowsMeanwhile;
    bool askingMeanwhile = false;
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(browser.OnDeviceChange());
      QTimer::singleShot(50, [&] {
        askingMeanwhile = browser.AsksDrives();
        rowsMeanwhile = ComputerRows(browser);
        recorder->SetAnswerDelay(std::chrono::milliseconds(0));
      });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rowsMeanwhile.empty() && !browser.AsksDrives(); }, 120000));
    EXPECT_TRUE(askingMeanwhile);
    EXPECT_EQ(rowsMeanwhile, withTheStick) << "the mount waited for the drives";
    EXPECT_EQ(ComputerRows(browser), withTheStick);
  }
  CloseScsiTransports();
  aspi::SetBuses({});
  sessmgr::RescanDrives();
  SetSourceMountTable("");
}

// The browser made with the main window, with a drive that takes ten seconds a command: it lists the mounted
// volumes at once, the window answering, and the drives (the CD-ROM emulator's found among them) when
// they answered.
TEST(OpticalMount, FirstListingWithASlowDriveLeavesTheWindowAnswering) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir("slowstart");
  const std::string mounts = dir + "/mountinfo";
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(mounts);
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(dir + "/disc", simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) << error;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  ASSERT_TRUE(recorder->Load(dir + "/disc", error)) << error;
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder}), aspi::MakeSimulatedEmulatorBus()});
  OpenScsiTransports(nullptr);
  sessmgr::RescanDrives();
  ForgetEmulatorSearch();
  recorder->SetAnswerDelay(std::chrono::seconds(10));
  {
    std::unique_ptr<CSourceBrowserWnd> browser;
    bool askingAtTheTick = false;
    std::vector<std::string> rowsAtTheTick;
    int ticks = 0;
    QTimer clock;
    clock.setInterval(50);
    QObject::connect(&clock, &QTimer::timeout, [&] {
      if (++ticks != 5) return;
      askingAtTheTick = browser && browser->AsksDrives();
      if (browser) rowsAtTheTick = ComputerRows(*browser);
      recorder->SetAnswerDelay(std::chrono::milliseconds(0));
    });
    clock.start();
    QTimer::singleShot(0, [&] {
      browser = std::make_unique<CSourceBrowserWnd>();
      browser->show();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5 && browser && !browser->AsksDrives(); }, 120000));
    EXPECT_TRUE(askingAtTheTick) << "the window waited for the drives";
    EXPECT_EQ(rowsAtTheTick, std::vector<std::string>{"/ (ext4)"});
    EXPECT_EQ(ComputerRows(*browser), (std::vector<std::string>{"/ (ext4)", "D:", "[CD-ROM Emulator]"}));
    EXPECT_TRUE(EmulatorSearched());
  }
  CloseScsiTransports();
  aspi::SetBuses({});
  ForgetEmulatorSearch();
  sessmgr::RescanDrives();
  SetSourceMountTable("");
}

}  // namespace
