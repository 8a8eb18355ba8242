// "Write Image Files": the keep box and the names it shows, a folder that cannot be written, existing
// files, and the project file made absolute with its extension.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "MessageService.h"
#include "ResStrings.h"
#include "TestEnv.h"
#include "WriteImagesDlg.h"

namespace {

class WriteImagesDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    dir = testsupport::MakeTempDir("wimg");
    images = {dir + "/TRACK01.ISO", "", dir + "/TRACK03.RAW"};
    temps = {dir + "/Q9A.TMP", "", dir + "/Q9B.TMP"};
    request.folder = dir;
    request.projectFile = dir + "/RAW.CPJ";
    request.trackCount = 3;
    request.imageNames = &images;
    request.tempNames = &temps;
  }
  std::vector<std::string> Rows(const CWriteImagesDlg& dlg) {
    std::vector<std::string> rows;
    for (int r = 0; r < dlg.List()->topLevelItemCount(); ++r)
      rows.push_back(dlg.List()->topLevelItem(r)->text(0).toStdString() + " " +
                     dlg.List()->topLevelItem(r)->text(1).toStdString());
    return rows;
  }
  std::string dir;
  std::vector<std::string> images, temps;
  WriteImagesRequest request;
  ScopedScriptedMessages messages;
};

}  // namespace

TEST_F(WriteImagesDlgTest, KeepBoxChoosesTheNamesAndImagesOnlyForcesIt) {
  request.keep = true;
  CWriteImagesDlg dlg(request);
  EXPECT_TRUE(dlg.KeepBox()->isEnabled());
  EXPECT_EQ(Rows(dlg), (std::vector<std::string>{dir + "/TRACK01.ISO 01", dir + "/TRACK03.RAW 03"}));
  dlg.KeepBox()->setChecked(false);
  EXPECT_EQ(Rows(dlg), (std::vector<std::string>{dir + "/Q9A.TMP 01", dir + "/Q9B.TMP 03"}));
  EXPECT_FALSE(dlg.RenameButton()->isEnabled());
  EXPECT_FALSE(dlg.ProjectBox()->isChecked());

  request.imagesOnly = true;
  request.keep = false;
  CWriteImagesDlg forced(request);
  EXPECT_TRUE(forced.KeepBox()->isChecked());
  EXPECT_FALSE(forced.KeepBox()->isEnabled());
}

TEST_F(WriteImagesDlgTest, FolderThatCannotBeMadeRevertsAndRowsKeepTheirPaths) {
  request.keep = true;
  CWriteImagesDlg dlg(request);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/afile", "x"));
  messages.Answer(IDYES);  // create it
  dlg.FolderEdit()->setText(QString::fromStdString(dir + "/afile/sub"));
  dlg.ApplyFolder();
  EXPECT_EQ(dlg.FolderEdit()->text().toStdString(), dir);
  EXPECT_EQ(Rows(dlg)[0], dir + "/TRACK01.ISO 01");
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[1].text, "Error creating folder.");

  // A writable folder takes the rows along.
  const std::string other = dir + "/other";
  ::mkdir(other.c_str(), 0755);
  dlg.FolderEdit()->setText(QString::fromStdString(other));
  dlg.ApplyFolder();
  EXPECT_EQ(Rows(dlg)[1], other + "/TRACK03.RAW 03");
}

TEST_F(WriteImagesDlgTest, ExistingFilesNeedYesAndTheProjectFileIsMadeAbsolute) {
  request.keep = true;
  request.makeProject = true;
  ASSERT_TRUE(testsupport::WriteFile(images[0], "old"));
  CWriteImagesDlg dlg(request);
  const std::string other = dir + "/moved";
  ::mkdir(other.c_str(), 0755);
  dlg.FolderEdit()->setText(QString::fromStdString(other));
  dlg.ApplyFolder();
  ASSERT_TRUE(testsupport::WriteFile(other + "/TRACK01.ISO", "old"));
  messages.Answer(IDNO);
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Rejected) << "stays open";
  EXPECT_EQ(images[0], dir + "/TRACK01.ISO") << "nothing changed";
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "One or more files exist already. Do you want to overwrite these files?");

  messages.Answer(IDYES);
  dlg.ProjectEdit()->setText(QString::fromStdString(dir + "/sub/../again"));
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(images[0], other + "/TRACK01.ISO");
  EXPECT_EQ(images[2], other + "/TRACK03.RAW");
  EXPECT_EQ(request.folder, other);
  EXPECT_EQ(request.projectFile.rfind(".CPJ"), request.projectFile.size() - 4) << request.projectFile;
  EXPECT_EQ(request.projectFile.front(), '/');
}

// Ticking the project box after choosing a folder and renaming a row keeps both: the box enables only its
// own field, and the images go where the list says.
TEST_F(WriteImagesDlgTest, ProjectBoxKeepsTheChosenFolderAndRenames) {
  request.keep = true;
  CWriteImagesDlg dlg(request);
  EXPECT_FALSE(dlg.ProjectEdit()->isEnabled());
  const std::string other = dir + "/chosen";
  ::mkdir(other.c_str(), 0755);
  dlg.FolderEdit()->setText(QString::fromStdString(other));
  dlg.ApplyFolder();
  QTreeWidgetItem* row = dlg.List()->topLevelItem(1);
  dlg.List()->setCurrentItem(row);
  row->setText(0, "renamed.raw");
  QTest::mouseClick(dlg.ProjectBox(), Qt::LeftButton, {}, QPoint(4, dlg.ProjectBox()->height() / 2));
  ASSERT_TRUE(dlg.ProjectBox()->isChecked());
  EXPECT_TRUE(dlg.ProjectEdit()->isEnabled());
  EXPECT_EQ(dlg.FolderEdit()->text().toStdString(), other);
  EXPECT_EQ(Rows(dlg), (std::vector<std::string>{other + "/TRACK01.ISO 01", other + "/renamed.raw 03"}));
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(images[0], other + "/TRACK01.ISO");
  EXPECT_EQ(images[2], other + "/renamed.raw");
  EXPECT_EQ(request.folder, other);
  EXPECT_TRUE(request.makeProject);
}

// The labels' keys reach their fields, the project box's explanation wraps inside the dialog apart from the
// box's own sentence, and the row current when the dialog opens renamed with F2 keeps its folder.
TEST_F(WriteImagesDlgTest, LabelKeysReachTheirFieldsAndTheFirstRowRenamesInItsFolder) {
  request.keep = true;
  request.makeProject = true;
  CWriteImagesDlg dlg(request);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  struct Key {
    Qt::Key key;
    QWidget* field;
  } keys[] = {{Qt::Key_F, dlg.FolderEdit()}, {Qt::Key_I, dlg.List()}, {Qt::Key_P, dlg.ProjectEdit()}};
  for (const Key& k : keys) {
    dlg.KeepBox()->setFocus();
    QTest::keyClick(&dlg, k.key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == k.field; }, 2000))
        << char(k.key) << " reached " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  }
  for (QLabel* label : dlg.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains('&') && !label->buddy()) << label->text().toStdString();
  // The box says what it does; what that allows is a wrapping line of its own, inside the dialog.
  EXPECT_EQ(dlg.ProjectBox()->text(), "&A project file will be generated automatically.");
  ASSERT_NE(dlg.ProjectNote(), nullptr);
  EXPECT_TRUE(dlg.ProjectNote()->text().startsWith("This allows you"));
  EXPECT_TRUE(dlg.ProjectNote()->wordWrap());
  const QRect note(dlg.ProjectNote()->mapTo(&dlg, QPoint(0, 0)), dlg.ProjectNote()->size());
  EXPECT_TRUE(dlg.rect().contains(note));
  EXPECT_LE(dlg.ProjectBox()->mapTo(&dlg, QPoint(dlg.ProjectBox()->width(), 0)).x(), dlg.width());

  // The first row is current as the dialog opens: F2 edits it, a bare name stays in its folder.
  ASSERT_EQ(dlg.List()->currentItem(), dlg.List()->topLevelItem(0));
  dlg.List()->setFocus();
  QTest::keyClick(dlg.List(), Qt::Key_F2);
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "first.iso");
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(Rows(dlg)[0], dir + "/first.iso 01");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(images[0], dir + "/first.iso");
}
