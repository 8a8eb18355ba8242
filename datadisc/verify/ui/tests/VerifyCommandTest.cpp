// The Verify command as a user runs it: the dialog picks the optical drive from the mount table, the
// compare runs under the progress window, and the outcome is told.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <fstream>

#include "CMsgBoxService.h"
#include "CProgressDlg.h"
#include "CVerifyDlg.h"
#include "DiscVerifyCommand.h"
#include "FSysFixture.h"
#include "GuiBridge.h"
#include "MountTable.h"
#include "OutsideTools.h"
#include "PathStrings.h"

namespace {

class VerifyCommandTest : public FSysJobTest {
 protected:
  void SetUp() override {
    FSysJobTest::SetUp();
    InstallQtGuiInvoker();  // the worker reaches the progress window on the GUI thread
    InstallWriteWindows();
    RegisterDiscVerifyStep();
  }
  void TearDown() override {
    SetDiscVerifyCommand({});
    RemoveWriteWindows();
    ClearGuiInvoker();
    SetSourceMountTable("");
    FSysJobTest::TearDown();
  }
  // A project folder, its image extracted as the disc, and that folder mounted as an optical drive.
  void MakeMountedDisc() {
    ASSERT_EQ(mkdir((base + "/Project").c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteFile(base + "/Project/readme.txt", "hello\n"));
    ASSERT_TRUE(testsupport::WriteFile(base + "/Project/data.bin", std::string(70000, 'd')));
    AddFolder("Project");
    const std::string iso = BuildAndStream();
    root = base + "/disc";
    int status = -1;
    const std::string out = Capture({"xorriso", "-osirrox", "on", "-indev", iso, "-extract", "/", root}, &status);
    ASSERT_EQ(status, 0) << out;
    const std::string mounts = base + "/mountinfo";
    std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "30 22 11:0 / " + root + " ro - iso9660 /dev/sr0 ro\n";
    SetSourceMountTable(mounts);
  }
  // Runs the command with the dialog's OK (noting the drives it offered).
  void RunVerify() {
    offered.clear();
    QTimer::singleShot(0, [this] {
      auto* dialog = dynamic_cast<CVerifyDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      for (int k = 0; k < dialog->DriveBox()->count(); ++k)
        offered.push_back(dialog->DriveBox()->itemText(k).toStdString());
      dialog->accept();
    });
    ASSERT_TRUE(HasDiscVerifyCommand());
    RunDiscVerifyCommand(*job);
  }
  std::string root;
  std::vector<std::string> offered;
};

TEST_F(VerifyCommandTest, PassesThenNamesTheChangedFileInTheLog) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeMountedDisc();
  GetAppSettings().m_verifyLog = base + "/verify.log";
  // The test disc has no label in /dev/disk/by-label: the label question is answered Ignore.
  messages.Answer(IDIGNORE);
  messages.Answer(IDOK);
  RunVerify();
  EXPECT_EQ(offered, std::vector<std::string>{root});
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].text, "Verify reported no errors");
  EXPECT_EQ(GetAppSettings().m_verifyDrive, root);

  {
    std::fstream f(base + "/Project/data.bin", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(40000);
    f.put('X');
  }
  messages.Clear();
  messages.Answer(IDIGNORE);
  messages.Answer(IDYES);
  GetAppSettings().m_externalEditor = "/bin/true";
  RunVerify();
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].text, "Do you want to view the verify log file?");
  EXPECT_NE(testsupport::ReadFile(base + "/verify.log")
                .find(root + "/Project/data.bin and " + base + "/Project/data.bin: files are different.\n"),
            std::string::npos);
}

// The verify log's drive and file are the user's own choice: a relative log name lies in the user's log
// folder, not in the folder the program was started from, and a project names neither.
TEST_F(VerifyCommandTest, RelativeLogNameLiesInTheUsersLogFolder) {
  const std::string elsewhere = testsupport::MakeTempDir("cwd");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(elsewhere.c_str()), 0);
  GetAppSettings().m_verifyLog = "verify.log";
  std::string shown;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<CVerifyDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->LogEdit()->text().toStdString();
    dialog->reject();
  });
  RunDiscVerifyCommand(*job);
  ASSERT_EQ(chdir(here), 0);
  CString folder;
  GetPathFolder(GetAppSettings().m_cdLogFile, folder);
  EXPECT_EQ(shown, folder + "/verify.log");

  const std::string project = base + "/p.CPJ";
  ASSERT_TRUE(testsupport::WriteFile(project, "[ISO9660]\r\nVerify Drive=/dev/sda\r\nVerify Log=/tmp/x.log\r\n"));
  CAppSettings settings;
  const CString drive = settings.m_verifyDrive, log = settings.m_verifyLog;
  settings.Load(project.c_str(), true);
  EXPECT_EQ(settings.m_verifyDrive, drive);
  EXPECT_EQ(settings.m_verifyLog, log);
}

TEST_F(VerifyCommandTest, UnwritableLogKeepsTheDialogOpen) {
  ScopedScriptedMessages messages;
  CVerifyDlg dialog;
  dialog.LogEdit()->setText("/nonexistent-folder/verify.log");
  dialog.accept();
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Error: Cannot write to the specified file");
  EXPECT_EQ(dialog.result(), 0);
}

// With no drive stored the default recorder's drive is chosen; a drive may be stored as its device. The
// log path's label takes its access key to the path field.
TEST_F(VerifyCommandTest, TheDefaultRecordersDriveIsChosenAndTheLogLabelHasABuddy) {
  const std::string mounts = base + "/mountinfo";
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "30 22 11:0 / " + base + "/first ro - iso9660 /dev/sr0 ro\n"
                           "31 22 11:1 / " + base + "/second ro - iso9660 /dev/sr1 ro\n";
  SetSourceMountTable(mounts);
  CVerifyDlg::SetDefaultDriveSource([] { return CString("/dev/sr1"); });
  for (const char* stored : {"", "/dev/sr1"}) {
    CVerifyDlg dialog;
    dialog.m_strDrive = stored;
    QString chosen;
    QTimer::singleShot(0, [&] {
      chosen = dialog.DriveBox()->currentText();
      dialog.reject();
    });
    dialog.DoModal();
    EXPECT_EQ(chosen.toStdString(), base + "/second") << stored;
  }
  CVerifyDlg::SetDefaultDriveSource([] { return CString(); });
  CVerifyDlg dialog;
  bool buddied = false;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->buddy() == dialog.LogEdit()) buddied = label->text() == "&Log file:";
  EXPECT_TRUE(buddied);
}

}  // namespace
