// A data project made in the main window, saved and opened again: the status bar shows the same length as
// before the save, the length the write has, marked "~" while that length is not final.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <string>

#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CMeterStatusBar.h"
#include "CWndFSysFrame.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProgramRun.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace {

// What the status bar said of the project's length at each step.
struct Shown {
  std::string made, reopened, written;
};

CString LengthText() { return CMainFrame::GetMainFrame()->MeterStatusBar()->GetPaneText(2); }

// The data-disc job of the project and its editor, shown.
CCDJobFSys* ShownDataDisc() {
  auto* job = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
  if (!job) return nullptr;
  CCDWindow::Get()->OnCommand(IDC_FILESYSTEM);
  return job;
}

// A drop of the files on the editor's list, through the project window's drop target.
bool DropFiles(CCDJobFSys* job, const std::string& folder, int files) {
  auto* frame = qobject_cast<CWndFSysFrame*>(job->m_pWnd);
  if (!frame) return false;
  QMimeData data;
  QList<QUrl> urls;
  for (int i = 0; i < files; ++i) urls << QUrl::fromLocalFile(QString::fromStdString(folder + "/f" + std::to_string(i) + ".bin"));
  data.setUrls(urls);
  CCDWindow* window = CCDWindow::Get();
  QWidget* list = frame->FileList()->viewport();
  const QPoint at = window->mapFromGlobal(list->mapToGlobal(list->rect().center()));
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

// Makes a data project of the files, saves it, opens it again and builds its image, noting the status bar's
// length after each step.
Shown MakeSaveReopenAndWrite(const std::string& folder, int files) {
  const std::string project = testsupport::MakeTempDir("status") + "/data.cpj";
  Shown shown;
  ScopedScriptedMessages messages;
  const ProgramRun run = RunProgramThen([&] {
    CCDJobFSys* job = ShownDataDisc();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(DropFiles(job, folder, files));
    QApplication::processEvents();
    shown.made = LengthText();
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    ASSERT_TRUE(doc->OnSaveDocument(project.c_str()));
    ASSERT_TRUE(CTessaroApp::GetApp()->OpenFile(project));
    QApplication::processEvents();
    shown.reopened = LengthText();
    job = ShownDataDisc();
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->Build(nullptr, 0, testsupport::MakeTempDir("image").c_str(), nullptr, 0), 1);
    CCDWindow::Get()->RefreshTrackState();  // the window reads the track table again after a write
    shown.written = LengthText();
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.acted);
  return shown;
}

class ReopenedDataStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StartOnADataDisc();
    folder = testsupport::MakeTempDir("files");
    for (int i = 0; i < kFiles; ++i)
      ASSERT_TRUE(testsupport::WriteFile(folder + "/f" + std::to_string(i) + ".bin", std::string(20000 + 517 * i, 'x')));
  }
  static constexpr int kFiles = 40;
  std::string folder;
};

// Laid out at every change: the length is final before the save, after the open and at the write.
TEST_F(ReopenedDataStatus, TheLengthBeforeTheSaveIsTheLengthAfterTheOpenAndAtTheWrite) {
  const Shown shown = MakeSaveReopenAndWrite(folder, kFiles);
  EXPECT_EQ(shown.made.find('~'), std::string::npos) << shown.made;
  EXPECT_NE(shown.made.find("Time: "), std::string::npos) << shown.made;
  EXPECT_EQ(shown.reopened, shown.made);
  EXPECT_EQ(shown.written, shown.made);
}

// Not laid out at each change: the length is marked not final until the write, before the save and after
// the open alike.
TEST_F(ReopenedDataStatus, ALengthNotLaidOutIsMarkedUntilTheWrite) {
  WriteSettingBool("ISO9660", "Format on Refresh", FALSE);
  const Shown shown = MakeSaveReopenAndWrite(folder, kFiles);
  EXPECT_NE(shown.made.find("~"), std::string::npos) << shown.made;
  EXPECT_NE(shown.reopened.find("~"), std::string::npos) << shown.reopened;
  EXPECT_EQ(shown.written.find('~'), std::string::npos) << shown.written;
}

}  // namespace
