// A data disc started with the program is in the project window at once: its track row is listed and the
// file-system view opens, with no refill from anywhere else.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>

#include "AppState.h"
#include "CCDWindow.h"
#include "CWndFSysFrame.h"
#include "CDJob.h"
#include "MainFrame.h"
#include "ProgramModules.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"

namespace {

constexpr UINT kIdAppExit = 57665;

TEST(NewDataDiscView, TheNewProjectsDataDiscIsListedAndItsEditorOpens) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "ISO9660");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  struct {
    size_t rows = 0;
    bool editorShown = false;
  } seen;
  auto modules = [&seen] {
    RegisterProgramModules();
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [&seen, run](int event) {
      if (run) run(event);
      if (event != 1) return;
      QTimer::singleShot(0, [&seen] {
        CCDWindow* window = CCDWindow::Get();
        ASSERT_NE(window, nullptr);
        seen.rows = window->Rows().size();
        window->OnCommand(IDC_FILESYSTEM);
        CCDJob* dataDisc = GetDataDiscJob();
        seen.editorShown = window->ViewState() == VIEW_FILESYSTEM && dataDisc &&
                           qobject_cast<CWndFSysFrame*>(dataDisc->m_pWnd) && dataDisc->m_pWnd->isVisible();
        if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->SetModifiedFlag(FALSE);
        CMainFrame::GetMainFrame()->OnCommand(kIdAppExit);
      });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTessaro(1, argv, modules), 0);
  EXPECT_GE(seen.rows, 1u);
  EXPECT_TRUE(seen.editorShown);
}

// A project opened while its file-system view is shown has its track row listed again.
TEST(NewDataDiscView, AnOpenedProjectIsListed) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "ISO9660");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  struct {
    bool saved = false, opened = false;
    size_t rows = 0;
  } seen;
  const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/opened.CPJ";
  auto modules = [&seen, path] {
    RegisterProgramModules();
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [&seen, run, path](int event) {
      if (run) run(event);
      if (event != 1) return;
      QTimer::singleShot(0, [&seen, path] {
        CCDWindow* window = CCDWindow::Get();
        CTessaroDoc* doc = CTessaroDoc::GetDoc();
        ASSERT_TRUE(window && doc);
        window->OnCommand(IDC_FILESYSTEM);
        seen.saved = doc->OnSaveDocument(path.c_str());
        seen.opened = doc->OnOpenDocument(path.c_str());
        seen.rows = window->Rows().size();
        doc->SetModifiedFlag(FALSE);
        CMainFrame::GetMainFrame()->OnCommand(kIdAppExit);
      });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTessaro(1, argv, modules), 0);
  EXPECT_TRUE(seen.saved);
  EXPECT_TRUE(seen.opened);
  EXPECT_GE(seen.rows, 1u);
}

}  // namespace
