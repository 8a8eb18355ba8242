/*
 * Checks the open dialog's start folder and preview, the save dialog's extra fields, and the Save
 * As of a disc image. The preview reader, the settings and the installed windows are reached
 * through global accessors, so the tests that install a reader or windows take them away again at
 * the end. The save tests queue their action first and then run the dialog, whose values are read
 * after it has closed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTextEdit>

#include "AppSettings.h"
#include "CProgressDlg.h"
#include "DialogDriver.h"
#include "FileDialogs.h"
#include "ProjectPreview.h"
#include "TestEnv.h"
#include "WriteJob.h"

namespace {

TEST(FileOpenDialog, StartsInTheFolderAndPreviewsTheSelection) {
  ScopedLanguage english("en");
  const std::string dir = testsupport::MakeTempDir("open");
  testsupport::WriteFile(dir + "/Trip.CPJ", "[Tessaro Project]\r\nDescription=Trip\r\nTrack1=Photos\r\n");
  testsupport::WriteFile(dir + "/Trip.q9d", "image");
  // The stub stands in for the real reader: the .q9d file holds just the word "image", so the
  // length shown below can come from nowhere else.
  DiscImagePreviewReader() = [](const char*) { return CString("Disc Image File, Length: 00:02:00\n"); };
  FileOpen dialog(dir, "Project Files (*.cpj)|*.cpj|All Files (*.*)|*.*||");
  EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(QString::fromStdString(dir)).canonicalPath());
  EXPECT_TRUE(dialog.selectedFiles().isEmpty() || QFileInfo(dialog.selectedFiles().front()).isDir());
  dialog.ShowPreview(QString::fromStdString(dir + "/Trip.CPJ"));
  // The track number is padded to two places, which gives two spaces before the 1.
  EXPECT_EQ(dialog.Preview()->toPlainText(), "Description: Trip\nTrack  1: Photos\n");
  dialog.ShowPreview(QString::fromStdString(dir + "/Trip.q9d"));
  EXPECT_EQ(dialog.Preview()->toPlainText(), "Disc Image File, Length: 00:02:00\n");
  // A file that does not exist must clear the preview, not leave the disc image's text standing.
  dialog.ShowPreview(QString::fromStdString(dir + "/nothing.txt"));
  EXPECT_EQ(dialog.Preview()->toPlainText(), "");
  DiscImagePreviewReader() = {};
  // A file name in a folder that exists starts in that folder too.
  FileOpen named(dir + "/missing.CPJ", "All Files (*.*)|*.*||");
  EXPECT_EQ(QDir(named.directory()).canonicalPath(), QDir(QString::fromStdString(dir)).canonicalPath());
}

TEST(FileSaveDialog, DescriptionAndCheckReadBack) {
  ScopedLanguage english("en");
  const std::string dir = testsupport::MakeTempDir("save");
  FileSave dialog(dir + "/New.CPJ", "CPJ", "CD Project files (*.cpj)|*.cpj||", "Keep the booklet");
  // Set before DoModal so that it reaches the field; the edited text and the check are copied back
  // to the members when the dialog is accepted.
  dialog.m_strDescription = "Old text";
  WhenShown<FileSave>([](FileSave* d) {
    EXPECT_EQ(d->DescriptionField()->text(), "Old text");
    d->DescriptionField()->setText("New text");
    d->CheckBox()->setChecked(true);
    d->selectFile("Chosen.CPJ");
    // QFileDialog::accept() is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_strDescription, "New text");
  EXPECT_TRUE(dialog.m_bCheck);
  FileSave plain(dir + "/x.CPJ", "CPJ", "All Files (*.*)|*.*||");
  EXPECT_EQ(plain.CheckBox(), nullptr);
}

// The disc image's Save As offers no artwork the program cannot make: its box is grey and empty.
TEST(FileSaveDialog, DiscImageSaveAsGreysTheArtworkBox) {
  InstallWriteWindows();
  // Switched on so that an empty box can come only from the dialog; the last check shows that the
  // setting itself stays on.
  GetAppSettings().m_saveArtworkInQ9d = TRUE;
  bool seen = false;
  WhenShown<FileSave>([&](FileSave* d) {
    seen = true;
    ASSERT_NE(d->CheckBox(), nullptr);
    EXPECT_FALSE(d->CheckBox()->isEnabled());
    EXPECT_FALSE(d->CheckBox()->isChecked());
    d->reject();
  });
  CString path = "/tmp/disc.q9d", description;
  ASSERT_TRUE(GetImageFileAsker());
  EXPECT_FALSE(GetImageFileAsker()(path, description));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(GetAppSettings().m_saveArtworkInQ9d) << "the setting is kept";
  RemoveWriteWindows();
}

}  // namespace
