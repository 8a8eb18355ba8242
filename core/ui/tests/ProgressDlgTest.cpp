// The progress window's styles: the overall bar and its percent, the time left and the buffer bar of a
// recording, one row per recorder, and Cancel that a recording enables only while it simulates.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "CProgressDlg.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "ShutdownRequest.h"

TEST(ProgressDlg, BarsClampAndTheRecordingPartsShow) {
  SetResourceLanguage("en");
  WRITE_JOB_PARAM param;
  CProgressDlg image(nullptr, param, 2);
  EXPECT_FALSE(image.Wandering()) << "without Blank Screen no timer runs";
  EXPECT_TRUE(image.PointerConfinement().isNull());
  EXPECT_EQ(image.TimeLeftText(), nullptr);
  EXPECT_EQ(image.BufferBar(), nullptr);
  image.SetPos(150, 150);
  EXPECT_EQ(image.OverallBar()->value(), 100);
  EXPECT_EQ(image.PercentText()->text(), "100 % complete");
  image.SetPos(-1, -1);
  EXPECT_EQ(image.OverallBar()->value(), 100) << "-1 leaves a bar as it is";
  image.SetPos(-5, -5);
  EXPECT_EQ(image.OverallBar()->value(), 0);

  CProgressDlg record(nullptr, param, 3);
  ASSERT_NE(record.TimeLeftText(), nullptr);
  EXPECT_EQ(record.TargetList(), nullptr);
  record.SetTimeLeft(3725);
  EXPECT_EQ(record.TimeLeftText()->text(), "Estimated time left: 1:02:05");
  record.SetTimeLeft(-1);
  EXPECT_TRUE(record.TimeLeftText()->text().isEmpty());
  EXPECT_FALSE(record.BufferBar()->parentWidget()->isEnabled());
  record.EnableBuffer(true);
  record.SetBuffer(73);
  EXPECT_TRUE(record.BufferBar()->parentWidget()->isEnabled());
  EXPECT_EQ(record.BufferBar()->value(), 73);
  record.EnableCancel(false);
  EXPECT_FALSE(record.CancelButton()->isEnabled());
  ScopedScriptedMessages messages;
  static_cast<QDialog&>(record).reject();  // Escape while Cancel is disabled asks nothing
  EXPECT_TRUE(messages.Shown().empty());
  record.EnableCancel(true);
  EXPECT_TRUE(record.CancelButton()->isEnabled());
}

// Style 1 (the disc tools, imports) has one line and one bar; every style is captioned "Progress" until
// its worker titles it.
TEST(ProgressDlg, StyleOneHasOneLineAndOneBar) {
  SetResourceLanguage("en");
  WRITE_JOB_PARAM param;
  CProgressDlg single(nullptr, param, 1);
  EXPECT_EQ(single.windowTitle(), "Progress");
  EXPECT_EQ(single.UpperBar(), nullptr);
  EXPECT_EQ(single.findChildren<QProgressBar*>().size(), 1);
  single.SetText("Finalizing...", CString());
  EXPECT_EQ(single.TextLine()->text(), "Finalizing...");
  single.SetPos(-1, 40);
  EXPECT_EQ(single.OverallBar()->value(), 40);
  EXPECT_EQ(single.PercentText()->text(), "40 % complete");
  single.SetPos(70, 70);  // the upper value has no bar here
  EXPECT_EQ(single.OverallBar()->value(), 70);

  CProgressDlg write(nullptr, param, 2);
  EXPECT_EQ(write.windowTitle(), "Progress");
  ASSERT_NE(write.UpperBar(), nullptr);
  EXPECT_EQ(write.findChildren<QProgressBar*>().size(), 2);
  write.SetTitle("Make CD");
  EXPECT_EQ(write.windowTitle(), "Make CD");
}

// Once the worker's closing has begun, Cancel asks nothing and changes nothing.
TEST(ProgressDlg, CancelNoLongerAppliesOnceTheWriteCloses) {
  SetResourceLanguage("en");
  WRITE_JOB_PARAM param;
  CProgressDlg dlg(nullptr, param, 2);
  ScopedScriptedMessages messages;
  param.gate.Close();
  messages.Answer(IDYES);
  dlg.CancelButton()->click();
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_EQ(param.cancel.load(), 0);
  // The next run's window is not bound by the closing of this one.
  WRITE_JOB_PARAM next;
  CProgressDlg nextDlg(nullptr, next, 2);
  nextDlg.CancelButton()->click();
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Do you really want to cancel?");
  EXPECT_EQ(next.cancel.load(), 1);
}

TEST(ProgressDlg, RecorderRowsFollowTheirCodes) {
  SetResourceLanguage("en");
  WRITE_JOB_PARAM param;
  CProgressDlg dlg(nullptr, param, 4);
  ASSERT_NE(dlg.TargetList(), nullptr);
  dlg.SetTargetNames({"E:", "(1:3:0)"});
  ASSERT_EQ(dlg.TargetList()->topLevelItemCount(), 2);
  EXPECT_EQ(dlg.TargetList()->topLevelItem(1)->text(0), "(1:3:0)");
  dlg.SetTargetCodes({0, 0x72003A02});
  EXPECT_EQ(dlg.TargetList()->topLevelItem(0)->text(0), "E: Writing...");
  EXPECT_EQ(dlg.TargetList()->topLevelItem(1)->text(0), "(1:3:0) Error!");
}

TEST(ProgressDlg, NoOnCancelKeepsWritingYesAcknowledges) {
  SetResourceLanguage("en");
  WRITE_JOB_PARAM param;
  CProgressDlg dlg(nullptr, param, 2);
  ScopedScriptedMessages messages;
  messages.Answer(IDNO);
  messages.Answer(IDYES);
  dlg.CancelButton()->click();
  EXPECT_EQ(param.cancel.load(), 0);
  EXPECT_TRUE(dlg.CancelButton()->isEnabled());
  dlg.CancelButton()->click();
  EXPECT_EQ(param.cancel.load(), 1);
  EXPECT_FALSE(dlg.CancelButton()->isEnabled());
  ASSERT_EQ(messages.Shown().size(), 2u);
}

// Closing on a signal: Escape (as the close's Cancel) stops the write at once, without the question.
TEST(ProgressDlg, CloseOnASignalCancelsWithoutAsking) {
  SetResourceLanguage("en");
  WRITE_JOB_PARAM param;
  CProgressDlg dlg(nullptr, param, 3);
  ScopedScriptedMessages messages;
  ShutdownRequested() = true;
  static_cast<QDialog&>(dlg).reject();
  ShutdownRequested() = false;
  EXPECT_EQ(param.cancel.load(), 1);
  EXPECT_FALSE(dlg.CancelButton()->isEnabled());
  EXPECT_TRUE(messages.Shown().empty()) << "asked whether to cancel";
}
