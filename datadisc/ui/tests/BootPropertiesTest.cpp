// The boot properties sheet on a data-disc job: the pages' controls, the load address, the drive list's
// fallback to the last readable drive, and what OK and Cancel leave in the job and the formatter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "../../tests/FSysFixture.h"
#include "../../tests/OtherUserSwap.h"
#include "BootPropertiesSheet.h"
#include "CWndFSysFrame.h"
#include "FSysTextIds.h"
#include "NotedFile.h"
#include "ReportLog.h"
#include "ResStrings.h"
#include "lumvol.h"
#include "rawdisk.h"

namespace {

// A FAT16 partition's first sector in a sparse file of the size.
bool MakePartition(const std::string& path, unsigned sectors) {
  std::string s(512, '\0');
  s[21] = char(0xF8);
  s[22] = char(245);
  for (int i = 0; i < 4; ++i) s[32 + i] = char(sectors >> (8 * i));
  std::memcpy(&s[54], "FAT16   ", 8);
  s[510] = char(0x55);
  s[511] = char(0xAA);
  return testsupport::WriteFile(path, s) && truncate(path.c_str(), off_t(sectors) * 512) == 0;
}

class BootSheetTest : public FSysJobTest {
 protected:
  void SetUp() override {
    FSysJobTest::SetUp();
    BootProp::ResetProcessState();
    // The machine's drives: sdg1 can be read, sdh1 cannot (its device gives no first sector).
    root = base + "/sysroot";
    ASSERT_EQ(system(("mkdir -p '" + root + "/sys/block/sdg/sdg1' '" + root + "/sys/block/sdh/sdh1' '" + root +
                      "/dev' '" + root + "/proc/self'").c_str()),
              0);
    for (const char* d : {"sdg", "sdh"}) {
      const std::string p = root + "/sys/block/" + d + "/" + d + "1";
      ASSERT_TRUE(testsupport::WriteFile(p + "/partition", "1\n"));
      ASSERT_TRUE(testsupport::WriteFile(p + "/size", "40000\n"));
    }
    ASSERT_TRUE(MakePartition(root + "/dev/sdg1", 40000));
    ASSERT_TRUE(testsupport::WriteFile(root + "/dev/sdh1", ""));
    RawDiskSetSystemRoot(root);
  }
  void TearDown() override {
    RawDiskSetSystemRoot("");
    BootProp::SetFileChooser(nullptr);
    FSysJobTest::TearDown();
    host.reset();  // after the job, whose editor lives in it
  }

  CBootImageInfo& Boot() { return *job->GetBootInfo(); }
  FileTreeEntry* BootNode() { return GetFSysVolume() ? GetFSysVolume()->bootNode : nullptr; }
  // OK (Accept) or Cancel (Reject) of the sheet's button row.
  static void Press(BootPropertiesSheet& sheet, QDialogButtonBox::ButtonRole role) {
    auto* box = sheet.findChild<QDialogButtonBox*>();
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == role) return b->click();
    ADD_FAILURE() << "no such button";
  }
  // Opens the sheet as the program does, up to its first page's initialisation.
  std::unique_ptr<BootPropertiesSheet> Open() {
    auto sheet = std::make_unique<BootPropertiesSheet>(&Boot());
    sheet->show();
    return sheet;
  }
  void SelectDrive(BootProp* page, const std::string& device) {
    const int at = page->DriveList()->findData(QString::fromStdString(device));
    ASSERT_GE(at, 0) << device;
    page->DriveList()->setCurrentIndex(at);
    page->OnDriveSelected();
  }

  std::string root;
  ScopedScriptedMessages messages;
  std::unique_ptr<QWidget> host;
};

TEST_F(BootSheetTest, WithoutSourceTheAdvancedPageShowsDefaultsLocked) {
  auto sheet = Open();
  BootProp* boot = sheet->BootPage();
  EXPECT_TRUE(boot->NotBootableButton()->isChecked());
  EXPECT_FALSE(boot->DriveList()->isEnabled());
  EXPECT_FALSE(boot->PathField()->isEnabled());
  ASSERT_EQ(boot->DriveList()->count(), 2);
  EXPECT_EQ(boot->DriveList()->itemText(0).toStdString(), "/dev/sdg1 [----] (----)");
  ASSERT_TRUE(sheet->SetActivePage(1));
  AdvProp* adv = sheet->AdvancedPage();
  EXPECT_EQ(adv->LoadAddressField()->text(), "07C0");
  EXPECT_EQ(adv->SectorsField()->text(), "1");
  EXPECT_EQ(adv->PlatformList()->currentText(), "Intel x86");
  EXPECT_EQ(adv->EmulationList()->currentText(), "No Emulation");
  EXPECT_FALSE(adv->LoadAddressField()->isEnabled());
  EXPECT_FALSE(adv->EmulationList()->isEnabled());
  Press(*sheet, QDialogButtonBox::AcceptRole);
  sheet->Finish(sheet->result());
  EXPECT_EQ(Boot().m_nSourceKind, BOOT_SOURCE_NONE);
  EXPECT_EQ(BootNode(), nullptr);
}

TEST_F(BootSheetTest, LoadAddressTextAndRange) {
  struct Case {
    const char* typed;
    const char* shown;
    DWORD value;
  } cases[] = {{"7c0", "7C0", 0x7C0}, {"12G4", "12G4", 0x124}, {"ffff", "FFFF", 0xFFFF}, {"0x7c0", "0X7C0", 0x7C0}};
  for (const Case& c : cases) {
    DWORD v = 0;
    EXPECT_TRUE(AdvProp::ParseLoadAddress(c.typed, v)) << c.typed;
    EXPECT_EQ(v, c.value) << c.typed;
  }
  DWORD v = 7;
  EXPECT_FALSE(AdvProp::ParseLoadAddress("10000", v));
  EXPECT_FALSE(AdvProp::ParseLoadAddress("FFFFFFFF", v));
  EXPECT_EQ(v, 7u);

  ASSERT_TRUE(testsupport::WriteFile(base + "/boot.img", std::string(4096, 'b')));
  Boot().SetImageFile(base + "/boot.img");
  auto sheet = Open();
  ASSERT_TRUE(sheet->SetActivePage(1));
  AdvProp* adv = sheet->AdvancedPage();
  ASSERT_TRUE(adv->LoadAddressField()->isEnabled());
  for (const Case& c : cases) {
    adv->LoadAddressField()->setText(c.typed);
    adv->OnLoadAddressLeft();
    EXPECT_EQ(adv->LoadAddressField()->text().toStdString(), c.shown);
  }
  // A value above a segment is refused: the message, and the sheet stays open with the old settings.
  adv->LoadAddressField()->setText("12345");
  Press(*sheet, QDialogButtonBox::AcceptRole);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "The load address is a segment of at most FFFF (hexadecimal).");
  EXPECT_TRUE(sheet->isVisible());
  adv->LoadAddressField()->setText("7c0");
  adv->SectorsField()->setText("65536");
  Press(*sheet, QDialogButtonBox::AcceptRole);
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_TRUE(sheet->isVisible());
  adv->SectorsField()->setText("4");
  adv->EmulationList()->setCurrentIndex(0);
  adv->PlatformList()->setCurrentIndex(2);
  Press(*sheet, QDialogButtonBox::AcceptRole);
  EXPECT_FALSE(sheet->isVisible());
  sheet->Finish(sheet->result());
  EXPECT_EQ(Boot().m_dwLoadSegment, 0x7C0u);
  EXPECT_EQ(Boot().m_dwSectorCount, 4u);
  EXPECT_EQ(Boot().m_emulation, 0);
  EXPECT_EQ(Boot().m_platform, 3);
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_EQ(BootNode()->owner, static_cast<void*>(&Boot()));
}

TEST_F(BootSheetTest, ImageFileWithoutPathMakesTheProjectNotBootable) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/boot.img", std::string(4096, 'b')));
  Boot().SetImageFile(base + "/boot.img");
  auto sheet = Open();
  BootProp* boot = sheet->BootPage();
  EXPECT_TRUE(boot->ImageFileButton()->isChecked());
  boot->PathField()->clear();
  Press(*sheet, QDialogButtonBox::AcceptRole);
  sheet->Finish(sheet->result());
  EXPECT_EQ(Boot().m_nSourceKind, BOOT_SOURCE_NONE);
  EXPECT_EQ(BootNode(), nullptr);
}

// Paths that differ only in case name two files: the one typed or chosen is the boot image.
TEST_F(BootSheetTest, PathOfAnotherCaseIsAnotherImage) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/boot.img", std::string(4096, 'b')));
  ASSERT_TRUE(testsupport::WriteFile(base + "/BOOT.IMG", std::string(2048, 'B')));
  Boot().SetImageFile(base + "/boot.img");
  auto sheet = Open();
  BootProp* boot = sheet->BootPage();
  boot->PathField()->selectAll();
  QTest::keyClicks(boot->PathField(), QString::fromStdString(base + "/BOOT.IMG"));
  Press(*sheet, QDialogButtonBox::AcceptRole);
  sheet->Finish(sheet->result());
  EXPECT_EQ(Boot().m_strImagePath, base + "/BOOT.IMG");
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_EQ(FteLength(BootNode()), 2048u);

  auto again = Open();
  BootProp::SetFileChooser([&](const CString&, CString& chosen) {
    chosen = base + "/boot.img";
    return true;
  });
  QTest::mouseClick(again->BootPage()->BrowseButton(), Qt::LeftButton);
  Press(*again, QDialogButtonBox::AcceptRole);
  again->Finish(again->result());
  EXPECT_EQ(Boot().m_strImagePath, base + "/boot.img");
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_EQ(FteLength(BootNode()), 4096u);
}

// A boot image chosen with "..." in a group folder (in place of the user's first one) is noted as the
// file chosen, and OK gives the job that note: the image is read as chosen, and once the other user swapped
// its folder for a link into the user's home, the build refuses it and the report log names it with the link
// and its owner.
TEST_F(BootSheetTest, ImageChosenInTheSheetIsReadOnlyAsChosen) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  const std::string home = base + "/home", group = base + "/Group";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(home + "/boot.img", std::string(4096, 'p')));
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(group.c_str(), 0775), 0);
  ASSERT_EQ(mkdir((group + "/boot").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(group + "/boot/boot.img", std::string(4096, 'g')));
  ASSERT_TRUE(testsupport::WriteFile(base + "/first.img", std::string(4096, 'f')));
  Boot().SetImageFile(base + "/first.img");
  auto sheet = Open();
  BootProp::SetFileChooser([&](const CString&, CString& chosen) {
    chosen = group + "/boot/boot.img";
    return true;
  });
  QTest::mouseClick(sheet->BootPage()->BrowseButton(), Qt::LeftButton);
  Press(*sheet, QDialogButtonBox::AcceptRole);
  sheet->Finish(sheet->result());
  ASSERT_EQ(Boot().m_strImagePath, group + "/boot/boot.img");
  ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1) << "the chosen image was refused";
  job->Discard();
  const std::vector<std::pair<std::string, std::string>> swaps = {{"boot", home}};
  ASSERT_TRUE(SwapForLinksAsOtherUser(group, swaps));
  const int built = job->Build(nullptr, 0, base.c_str(), nullptr, 0);
  UndoSwaps(group, swaps);
  EXPECT_NE(built, 1) << "the build took the swapped boot image";
  CReportLog* log = GetFSysReportLog();
  ASSERT_NE(log, nullptr);
  EXPECT_NE(testsupport::ReadFile(log->GetPath())
                .find(group + "/boot/boot.img (" +
                      FormatMessageText(LoadResString(IDS_FS_THROUGH_USERS_LINK), {group + "/boot", UserName(65534)}) +
                      ")"),
            std::string::npos);
  job->Discard();
}

// "..." takes the chosen file at once; Cancel then leaves the job's settings, and the formatter's boot node
// belongs to the job's record again and has its size.
TEST_F(BootSheetTest, CancelGivesTheBootNodeBackToTheJob) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/small.img", std::string(4096, 's')));
  ASSERT_TRUE(testsupport::WriteFile(base + "/floppy.img", std::string(1474560, 'f')));
  Boot().SetImageFile(base + "/small.img");
  {
    auto sheet = Open();
    BootProp::SetFileChooser([&](const CString& current, CString& chosen) {
      EXPECT_EQ(current, base + "/small.img");
      chosen = base + "/floppy.img";
      return true;
    });
    sheet->BootPage()->OnBrowse();
    EXPECT_EQ(sheet->WorkingCopy().m_emulation, 2);
    ASSERT_NE(BootNode(), nullptr);
    EXPECT_EQ(BootNode()->owner, static_cast<void*>(&sheet->WorkingCopy()));
    Press(*sheet, QDialogButtonBox::RejectRole);
    sheet->Finish(sheet->result());
  }
  EXPECT_EQ(Boot().m_strImagePath, base + "/small.img");
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_EQ(BootNode()->owner, static_cast<void*>(&Boot()));
  EXPECT_EQ(FteLength(BootNode()), 4096u);
  // The disc is built from the job's own record.
  BuildAndStream();
}

TEST_F(BootSheetTest, UnreadableDriveFallsBackToTheLastGoodOne) {
  const std::string good = root + "/dev/sdg1", bad = root + "/dev/sdh1";
  {
    // Read first, the unreadable drive leaves "Not bootable" checked.
    auto sheet = Open();
    BootProp* boot = sheet->BootPage();
    boot->PartitionButton()->click();
    SelectDrive(boot, bad);
    EXPECT_TRUE(boot->NotBootableButton()->isChecked());
    EXPECT_EQ(sheet->WorkingCopy().m_nSourceKind, BOOT_SOURCE_NONE);
    // A good drive then becomes the source.
    boot->PartitionButton()->click();
    SelectDrive(boot, good);
    EXPECT_TRUE(boot->PartitionButton()->isChecked());
    EXPECT_EQ(boot->DescriptionText()->text().toStdString(), "19 MByte copy of drive " + good);
    EXPECT_EQ(BootProp::LastGoodDrive(), good);
    // The unreadable one after it: the good one is selected again.
    SelectDrive(boot, bad);
    EXPECT_TRUE(boot->PartitionButton()->isChecked());
    EXPECT_EQ(boot->DriveList()->currentData().toString().toStdString(), good);
    EXPECT_EQ(sheet->WorkingCopy().m_strDrive, good);
    Press(*sheet, QDialogButtonBox::AcceptRole);
    sheet->Finish(sheet->result());
  }
  EXPECT_EQ(Boot().m_nSourceKind, BOOT_SOURCE_PARTITION);
  EXPECT_EQ(Boot().m_strDrive, good);
  EXPECT_EQ(Boot().GetImageSectors(), 40032u);
  EXPECT_EQ(BootNode()->owner, static_cast<void*>(&Boot()));
  // Opened again, the page shows the partition with its controls.
  auto sheet = Open();
  EXPECT_TRUE(sheet->BootPage()->PartitionButton()->isChecked());
  EXPECT_TRUE(sheet->BootPage()->DriveList()->isEnabled());
  EXPECT_FALSE(sheet->BootPage()->BrowseButton()->isEnabled());
  EXPECT_EQ(sheet->BootPage()->DriveList()->currentData().toString().toStdString(), good);
}

// A new bootable project: once its editor is shown, drive A: (the first floppy drive) becomes the boot
// source and the sheet opens on it.
TEST_F(BootSheetTest, NewBootableProjectOpensTheSheetOnDriveA) {
  std::string floppy(1474560, '\0');
  floppy[19] = char(2880 & 0xFF);
  floppy[20] = char(2880 >> 8);
  floppy[21] = char(0xF0);
  floppy[22] = 9;
  floppy[510] = char(0x55);
  floppy[511] = char(0xAA);
  ASSERT_TRUE(testsupport::WriteFile(root + "/dev/fd0", floppy));
  RegisterFSysEditorStep();
  job->Discard();
  delete job;
  IsoFmtReset();
  host = std::make_unique<QWidget>();
  host->resize(800, 500);
  job = new CCDJobFSys();
  job->Create("Boot");
  CWnd* window = job->Init(nullptr, host.get(), FindProjectType("BOOT"), JOBMODE_NEW);
  job->New();
  ASSERT_NE(window, NoJobWindow());
  job->m_pWnd = window;
  host->show();
  bool seen = false;
  QString description;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* sheet = qobject_cast<BootPropertiesSheet*>(QApplication::activeModalWidget());
    if (!sheet) return;
    seen = true;
    description = sheet->BootPage()->DescriptionText()->text();
    EXPECT_TRUE(sheet->BootPage()->PartitionButton()->isChecked());
    Press(*sheet, QDialogButtonBox::AcceptRole);
  });
  poll.start(20);
  EXPECT_EQ(job->Activate(0), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 5000));
  poll.stop();
  ASSERT_TRUE(seen);
  EXPECT_EQ(description.toStdString(), "1440 KByte copy of drive " + root + "/dev/fd0");
  EXPECT_EQ(Boot().m_nSourceKind, BOOT_SOURCE_PARTITION);
  EXPECT_EQ(Boot().m_emulation, 2);
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_EQ(BootNode()->owner, static_cast<void*>(&Boot()));
  job->Deactivate();
}

}  // namespace
