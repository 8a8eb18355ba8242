// A data disc started with the program is in the project window at once: its track row is listed and the
// file-system view opens, with no refill from anywhere else.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CCDWindow.h"
#include "CWndFSysFrame.h"
#include "CDJob.h"
#include "ProgramRun.h"
#include "TessaroDoc.h"

namespace {

TEST(NewDataDiscView, TheNewProjectsDataDiscIsListedAndItsEditorOpens) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  StartOnADataDisc();
  struct {
    size_t rows = 0;
    bool editorShown = false;
  } seen;
  const ProgramRun run = RunProgramThen([&seen] {
    CCDWindow* window = CCDWindow::Get();
    ASSERT_NE(window, nullptr);
    seen.rows = window->Rows().size();
    window->OnCommand(IDC_FILESYSTEM);
    CCDJob* dataDisc = GetDataDiscJob();
    seen.editorShown = window->ViewState() == VIEW_FILESYSTEM && dataDisc &&
                       qobject_cast<CWndFSysFrame*>(dataDisc->m_pWnd) && dataDisc->m_pWnd->isVisible();
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(seen.rows, 1u);
  EXPECT_TRUE(seen.editorShown);
}

// A project opened while its file-system view is shown has its track row listed again.
TEST(NewDataDiscView, AnOpenedProjectIsListed) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  StartOnADataDisc();
  struct {
    bool saved = false, opened = false;
    size_t rows = 0;
  } seen;
  const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/opened.CPJ";
  const ProgramRun run = RunProgramThen([&seen, path] {
    CCDWindow* window = CCDWindow::Get();
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    ASSERT_TRUE(window && doc);
    window->OnCommand(IDC_FILESYSTEM);
    seen.saved = doc->OnSaveDocument(path.c_str());
    seen.opened = doc->OnOpenDocument(path.c_str());
    seen.rows = window->Rows().size();
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(seen.saved);
  EXPECT_TRUE(seen.opened);
  EXPECT_GE(seen.rows, 1u);
}

}  // namespace
