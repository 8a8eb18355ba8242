// The CD-ROM emulator's drive under "Computer", marked as the emulator's, follows its medium: an image
// mounted after the row was listed shows after the device change that the mount brings, as a volume
// mounted on the system does.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>
#include <fstream>

#include "CSourceBrowserWnd.h"
#include "EmulatorControl.h"
#include "MessageService.h"
#include "MountTable.h"
#include "OutsideTools.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SrcTextIds.h"
#include "SystemInfo.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "aspi.h"
#include "sessmgr.h"

namespace {

class EmulatorRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TESSARO_REQUIRE_TOOL("xorriso");
    SetResourceLanguage("en");
    dir_ = testsupport::MakeTempDir("emurow");
    const std::string mounts = dir_ + "/mountinfo";
    std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    SetSourceMountTable(mounts);
    aspi::SetBuses({aspi::MakeSimulatedEmulatorBus()});
    OpenScsiTransports(nullptr);
    ForgetEmulatorSearch();
    sessmgr::RescanDrives();  // the drive is listed while it holds no disc
    browser_ = std::make_unique<CSourceBrowserWnd>();
    browser_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser_->AsksDrives(); }, 30000));  // "Computer" lists the drives
  }
  void TearDown() override {
    browser_.reset();
    CloseScsiTransports();
    aspi::SetBuses({});
    ForgetEmulatorSearch();
    sessmgr::RescanDrives();
    SetSourceMountTable("");
  }
  // The emulator's row: the last one under "Computer" (after the mount table's volumes), expanded and filled.
  QTreeWidgetItem* EmulatorRow() {
    QTreeWidgetItem* computer = browser_->Tree()->topLevelItem(0)->child(0);
    browser_->Tree()->expandItem(computer);
    if (computer->childCount() < 2) return nullptr;
    QTreeWidgetItem* row = computer->child(computer->childCount() - 1);
    browser_->Tree()->expandItem(row);
    // Its disc is read aside: the row fills when the drive answered.
    if (!QTest::qWaitFor([&] { return !browser_->ReadsDisc(); }, 30000)) return nullptr;
    return row;
  }
  static std::vector<std::string> Children(QTreeWidgetItem* row) {
    std::vector<std::string> names;
    for (int i = 0; i < row->childCount(); ++i) names.push_back(row->child(i)->text(0).toStdString());
    return names;
  }

  std::string dir_;
  ScopedScriptedMessages messages_;
  std::unique_ptr<CSourceBrowserWnd> browser_;
};

TEST_F(EmulatorRowTest, ImageMountedAfterTheListingShowsAfterTheDeviceChange) {
  const std::string src = dir_ + "/src";
  ASSERT_EQ(testsupport::RunTool({"mkdir", "-p", src + "/Pictures"}).status, 0);
  ASSERT_TRUE(testsupport::WriteFile(src + "/Pictures/one.txt", "one\n"));
  const std::string image = dir_ + "/preview.iso";
  ASSERT_EQ(testsupport::RunTool({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-o", image, src}).status, 0);
  const std::string tracks = LoadResString(IDS_SRC_TRACKS_FOLDER);

  QTreeWidgetItem* row = EmulatorRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(0).toStdString(), "[CD-ROM Emulator]");
  EXPECT_EQ(Children(row), std::vector<std::string>{tracks});  // no disc yet

  const unsigned changes = aspi::MediumChanges();
  ASSERT_TRUE(PreviewInEmulator(image.c_str()));
  EXPECT_NE(aspi::MediumChanges(), changes);  // what the main window's watch reports as a device change
  EXPECT_TRUE(browser_->OnDeviceChange());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser_->AsksDrives(); }, 30000));
  row = EmulatorRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(0).toStdString(), image + " [CD-ROM Emulator]");  // named by the disc it holds now
  EXPECT_EQ(Children(row), (std::vector<std::string>{"Pictures", tracks}));
  EXPECT_TRUE(messages_.Shown().empty());
}

}  // namespace
