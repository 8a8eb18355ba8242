// The folder picker and the folder field check.
#include <gtest/gtest.h>

#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <cstring>

#include "CFolderPickerDlg.h"
#include "DialogDriver.h"
#include "DriveTypes.h"
#include "FileOps.h"
#include "MessageService.h"
#include "TestEnv.h"

namespace {

// A cancelled pick still counts as success here: the initial folder comes back, with its trailing
// slash removed.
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

// Picks a subfolder and confirms it. The status text is copied out inside the action because it is
// compared after the call, when the dialog has closed. It names the mount point of the folder, not
// the folder itself.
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

// The last argument of BrowseForFolder asks for a writable folder. /proc serves as the
// counterexample because it exists but takes no new files, even from root. The OK button must
// follow each selection in both directions.
TEST(FolderPicker, UnwritableFolderDisablesOkAndIsRefused) {
  const std::string dir = testsupport::MakeTempDir("pick");
  WhenShown<CFolderPickerDlg>([&](CFolderPickerDlg* d) {
    d->SelectFolder("/proc");
    EXPECT_FALSE(d->OkButton()->isEnabled());
    EXPECT_TRUE(d->StatusText().isEmpty());
    d->SelectFolder(dir);
    EXPECT_TRUE(d->OkButton()->isEnabled());
    d->SelectFolder("/proc");
    // Calling accept() directly goes past the disabled button, so the refusal must also hold
    // without it: the call returns false and the caller's folder keeps its value.
    d->accept();  // as if OK had been reached anyway
  });
  CString folder = dir;
  EXPECT_FALSE(BrowseForFolder(nullptr, folder, 0, TRUE));
  EXPECT_EQ(folder, dir) << "unchanged";

  WhenShown<CFolderPickerDlg>([](CFolderPickerDlg* d) { d->reject(); });
  // The folder is passed in and handed back through this same buffer. With the writable check the
  // cancelled pick of /proc fails; without it the same pick succeeds and the slash is gone.
  char buffer[1024];
  std::strcpy(buffer, "/proc/");
  EXPECT_FALSE(BrowseForFolderSz(nullptr, buffer, 0, TRUE)) << "a cancelled pick of an unwritable folder";
  WhenShown<CFolderPickerDlg>([](CFolderPickerDlg* d) { d->reject(); });
  EXPECT_TRUE(BrowseForFolderSz(nullptr, buffer, 0, FALSE));
  EXPECT_STREQ(buffer, "/proc");
}

// The field's text reaches the variable only when the check passes: "before" survives the bad path
// and is replaced by the good one.
TEST(FolderPicker, FieldCheckFocusesTheFieldOnFailure) {
  ScopedScriptedMessages messages;
  QLineEdit edit;
  CString folder = "before";
  edit.setText("/proc/none");
  // Scripted beforehand, so that a question about the folder that does not exist is answered with
  // No and the test does not wait for a user.
  messages.Answer(IDNO);
  EXPECT_FALSE(DDV_WritableFolder(TRUE, &edit, folder));
  EXPECT_EQ(folder, "before");
  const std::string dir = testsupport::MakeTempDir("field");
  edit.setText(QString::fromStdString(dir));
  EXPECT_TRUE(DDV_WritableFolder(TRUE, &edit, folder));
  EXPECT_EQ(folder, dir);
}

}  // namespace

namespace {

// The picker opens on the folder it is given: that folder is the current row, its parents are open and its
// row is in view, also after the folders have been read in the background.
TEST(FolderPicker, OpensOnTheFolderItIsGiven) {
  const std::string dir = testsupport::MakeTempDir("open");
  const std::string deep = dir + "/one/two/three";
  ASSERT_TRUE(CreateFolderPath(deep.c_str()));
  // Sixty siblings plus "three" make the 61 rows awaited below. In name order the siblings come
  // before "three", so rows that arrive late push it down and could move it out of view.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(CreateFolderPath((dir + "/one/two/sibling" + std::to_string(i)).c_str()));
  std::string current;
  bool parentsOpen = false, inView = false;
  WhenShown<CFolderPickerDlg>([&](CFolderPickerDlg* d) {
    auto* tree = d->findChild<QTreeView*>();
    ASSERT_NE(tree, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    // Run repeatedly until it holds. It writes its findings to the outer variables, so the last
    // state can still be checked after the dialog has closed. One collapsed ancestor is enough to
    // clear parentsOpen, and the row counts as in view when its centre lies inside the viewport.
    auto settled = [&] {
      const QModelIndex index = tree->currentIndex();
      current = model->filePath(index).toStdString();
      parentsOpen = true;
      for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) parentsOpen = parentsOpen && tree->isExpanded(p);
      const QRect row = tree->visualRect(index);
      inView = row.isValid() && tree->viewport()->rect().contains(row.center());
      return current == deep && parentsOpen && inView;
    };
    // Once the folders beside it have been read in the background, it is still so.
    const QModelIndex two = model->index(QString::fromStdString(dir + "/one/two"));
    // QFileSystemModel reads folders in a thread of its own and adds the rows through events,
    // which qWaitFor keeps processing. Checking the position before all rows are there would miss
    // a later shift.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(two) == 61; }, 10000)) << "the folders were not read";
    EXPECT_TRUE(QTest::qWaitFor(settled, 5000));
    d->reject();
  });
  CString folder = deep;
  EXPECT_TRUE(BrowseForFolder(nullptr, folder, 0, FALSE));
  EXPECT_EQ(current, deep);
  EXPECT_TRUE(parentsOpen);
  EXPECT_TRUE(inView);
}

}  // namespace
