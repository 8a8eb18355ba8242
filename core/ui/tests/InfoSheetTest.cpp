/*
 * Opens the Info sheet through the main window's command, checks its two pages and then has the
 * system log written by a stub that fails. The dialogs are nested: the action on the sheet queues
 * the one for the file dialog, presses the button that opens it, and closes the sheet at the end.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "AppSettings.h"
#include "CInfoSheet.h"
#include "DiagnosticReportHook.h"
#include "DialogDriver.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "TPropertySheet.h"
#include "TestEnv.h"

namespace {

TEST(InfoSheet, InfoShowsComponentsAndSystemAndTheLogKeepsTheReportPath) {
  ScopedLanguage english("en");
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir("info");
  GetAppSettings().m_errorReportFile = dir + "/tessaro.ERR";
  CString seenPath;
  // Records the report path in force while the log is written, then fails, so that both the
  // message and the restoring of the path are tested on the failure path.
  GetDiagnosticReportWriter() = [&](CString& failure) {
    seenPath = GetAppSettings().m_errorReportFile;
    failure = "disk full";
    return false;
  };
  CMainFrame frame;
  bool shown = false;
  WhenShown<TPropertySheet>([&](TPropertySheet* sheet) {
    shown = true;
    EXPECT_EQ(sheet->windowTitle(), "Info");
    ASSERT_EQ(sheet->GetPageCount(), 2);
    auto* components = sheet->GetPage(0)->findChild<QTreeWidget*>("ExtensionList");
    EXPECT_GT(components->topLevelItemCount(), 0) << "the run-time libraries at least";
    // It opens wide enough for its columns: Version and Date/Time are not cut.
    QHeaderView* header = components->header();
    // The right edge of the third column must lie within the visible width.
    EXPECT_LE(header->sectionViewportPosition(2) + header->sectionSize(2), components->viewport()->width())
        << sheet->width() << "x" << sheet->height();
    sheet->SetActivePage(1);
    auto* system = sheet->GetPage(1)->findChild<QTreeWidget*>("SystemList");
    ASSERT_GT(system->topLevelItemCount(), 0);
    EXPECT_EQ(system->topLevelItem(0)->text(0), "Total physical memory");
    EXPECT_TRUE(system->topLevelItem(0)->text(1).endsWith(" KB"));
    // Queued before the click, which does not return until the file dialog has closed.
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      EXPECT_EQ(d->selectedFiles().value(0).toStdString(), dir + "/ZEBINFO.LOG");
      QMetaObject::invokeMethod(d, "accept");
    });
    sheet->GetPage(1)->findChild<QPushButton*>("CreateSystemInfoLog")->click();
    sheet->reject();
  });
  EXPECT_TRUE(frame.OnCommand(32892));
  EXPECT_TRUE(shown);
  EXPECT_EQ(seenPath, dir + "/ZEBINFO.LOG");
  EXPECT_EQ(GetAppSettings().m_errorReportFile, dir + "/tessaro.ERR") << "the report path is put back";
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find("disk full"), std::string::npos);
  // The writer captures locals of this test by reference, so it must be removed before they go out
  // of scope.
  GetDiagnosticReportWriter() = {};
}

}  // namespace
