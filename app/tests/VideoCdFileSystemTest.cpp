// A Video CD project keeps its own folders in a data-disc file system that its job owns. Ctrl+D, the File
// System Editor's key, opens that file system in the project window, where a folder of one of the Video
// CD's root names is refused at the root.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "AppState.h"
#include "CCDWindow.h"
#include "CDJob.h"
#include "CWndFSysFrame.h"
#include "DragInfo.h"
#include "DropPayload.h"
#include "MainFrame.h"
#include "PlugMgr.h"
#include "ProgramRun.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace {

TEST(VideoCdFileSystem, CtrlDOpensTheOwnedFileSystemAndItsRootNamesAreReserved) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "VCD1");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  const std::string sources = testsupport::MakeTempDir("vcdfs");
  for (const char* folder : {"MPEGAV", "Extras"}) {
    std::filesystem::create_directories(sources + "/" + folder);
    ASSERT_TRUE(testsupport::WriteFile(sources + "/" + folder + "/a.dat", "data"));
  }
  struct {
    bool active = false, owned = false, editorShown = false, reservedRefused = false, freeTaken = false;
  } seen;
  const ProgramRun run = RunProgramThen(
      [&seen, sources] {
        CCDWindow* window = CCDWindow::Get();
        CMainFrame* frame = CMainFrame::GetMainFrame();
        CCDJob* dataDisc = GetDataDiscJob();
        CTessaroDoc* doc = CTessaroDoc::GetDoc();
        ASSERT_TRUE(window && frame && dataDisc && doc);
        seen.owned = !doc->Jobs().empty() && doc->Jobs().front() != dataDisc;
        frame->activateWindow();
        seen.active = QTest::qWaitForWindowActive(frame);
        QTest::keyClick(frame, Qt::Key_D, Qt::ControlModifier);
        seen.editorShown = window->ViewState() == VIEW_FILESYSTEM &&
                           qobject_cast<CWndFSysFrame*>(dataDisc->m_pWnd) && dataDisc->m_pWnd->isVisible();
        CDragInfo reserved, free;
        if (BuildFileDropPayload({sources + "/MPEGAV"}, reserved) && BuildFileDropPayload({sources + "/Extras"}, free)) {
          // Onto the root (a target code other than the editor's current folder).
          seen.reservedRefused = !dataDisc->DragQuery(&reserved, 0, 0, 0, 1) && !dataDisc->DragDrop(&reserved, 0, 0, 0, 1);
          seen.freeTaken = dataDisc->DragQuery(&free, 0, 0, 0, 1) && dataDisc->DragDrop(&free, 0, 0, 0, 1);
        }
      },
      [] {  // vidora.Q9L is beside the program
        SetPluginFolder(std::filesystem::path(TESSARO_BIN).parent_path().string());
      });
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(seen.active);
  EXPECT_TRUE(seen.owned);
  EXPECT_TRUE(seen.editorShown);
  EXPECT_TRUE(seen.reservedRefused);
  EXPECT_TRUE(seen.freeTaken);
}

}  // namespace
