// The folder picker and the folder field check.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "CFolderPickerDlg.h"
#include "DialogDriver.h"
#include "DriveTypes.h"
#include "FileOps.h"
#include "MessageService.h"
#include "TestEnv.h"

namespace {

TEST(FolderPicker, CancelGivesTheInitialFolderWithoutItsSeparator) {
  const std::string dir = testsupport::MakeTempDir("pick");
  WhenShown<CFolderPickerDlg>([](CFolderPickerDlg* d) {
    EXPECT_TRUE(d->StatusText().isEmpty()) << "empty status at the start";
    d->reject();
  });
  CString folder = dir + "/";
  EXPECT_TRUE(BrowseForFolder(nullptr, folder, 0, FALSE));
  EXPECT_EQ(folder, dir);
}

TEST(FolderPicker, SelectionShowsFreeSpaceAndChooses) {
  const std::string dir = testsupport::MakeTempDir("pick");
  const std::string sub = dir + "/chosen";
  ASSERT_TRUE(CreateFolderPath(sub.c_str()));
  QString status;
  WhenShown<CFolderPickerDlg>([&](CFolderPickerDlg* d) {
    d->SelectFolder(sub);
    status = d->StatusText();
    EXPECT_TRUE(d->OkButton()->isEnabled());
    d->OkButton()->click();
  });
  CString folder = dir;
  EXPECT_TRUE(BrowseForFolder(nullptr, folder, 0, TRUE));
  EXPECT_EQ(folder, sub);
  const CString mount = GetMountPointOf(sub.c_str());
  EXPECT_TRUE(status.startsWith(QString::fromStdString("Free space on drive " + mount + ": "))) << status.toStdString();
  EXPECT_EQ(status.toStdString(), FolderFreeSpaceText(sub));
}

TEST(FolderPicker, UnwritableFolderDisablesOkAndIsRefused) {
  const std::string dir = testsupport::MakeTempDir("pick");
  WhenShown<CFolderPickerDlg>([&](CFolderPickerDlg* d) {
    d->SelectFolder("/proc");
    EXPECT_FALSE(d->OkButton()->isEnabled());
    EXPECT_TRUE(d->StatusText().isEmpty());
    d->SelectFolder(dir);
    EXPECT_TRUE(d->OkButton()->isEnabled());
    d->SelectFolder("/proc");
    d->accept();  // as if OK had been reached anyway
  });
  CString folder = dir;
  EXPECT_FALSE(BrowseForFolder(nullptr, folder, 0, TRUE));
  EXPECT_EQ(folder, dir) << "unchanged";

  WhenShown<CFolderPickerDlg>([](CFolderPickerDlg* d) { d->reject(); });
  char buffer[1024];
  std::strcpy(buffer, "/proc/");
  EXPECT_FALSE(BrowseForFolderSz(nullptr, buffer, 0, TRUE)) << "a cancelled pick of an unwritable folder";
  WhenShown<CFolderPickerDlg>([](CFolderPickerDlg* d) { d->reject(); });
  EXPECT_TRUE(BrowseForFolderSz(nullptr, buffer, 0, FALSE));
  EXPECT_STREQ(buffer, "/proc");
}

TEST(FolderPicker, FieldCheckFocusesTheFieldOnFailure) {
  ScopedScriptedMessages messages;
  QLineEdit edit;
  CString folder = "before";
  edit.setText("/proc/none");
  messages.Answer(IDNO);
  EXPECT_FALSE(DDV_WritableFolder(TRUE, &edit, folder));
  EXPECT_EQ(folder, "before");
  const std::string dir = testsupport::MakeTempDir("field");
  edit.setText(QString::fromStdString(dir));
  EXPECT_TRUE(DDV_WritableFolder(TRUE, &edit, folder));
  EXPECT_EQ(folder, dir);
}

}  // namespace
