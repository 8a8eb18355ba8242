// Properties on the data disc's row opens the file system's properties sheet, whether the user asks with
// Alt+Enter or the Assistant asks for the track's properties; the Assistant hears 1 while the sheet
// shows and (3, 9) once it has closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "MainCommandIds.h"
#include "AppState.h"
#include "CCDWindow.h"
#include "CTrackListCtrl.h"
#include "MainFrame.h"
#include "ProgramModules.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace {

constexpr UINT kIsoJolietPropertiesCaption = 466;

bool LogHas(const std::string& path, const std::string& text) {
  return testsupport::ReadFile(path).find(text) != std::string::npos;
}

// Waits, serving the window, for a condition; false when the time ran out.
bool Within(int milliseconds, const std::function<bool()>& done) { return QTest::qWaitFor(done, milliseconds); }

TEST(DataDiscProperties, TheRowsPropertiesOpenTheFileSystemSheet) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  SetResourceLanguage("en");
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "ISO9660");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  WriteSetting("General", "Wizard", "fakeassistant");
  const std::string dir = testsupport::MakeTempDir("ddprops");
  const std::string log = dir + "/log";
  testsupport::ScopedEnv logEnv("FAKE_ASSISTANT_LOG", log);
  // Request 9 (track properties) for track 1 of disc 1.
  testsupport::ScopedEnv scriptEnv("FAKE_ASSISTANT_SCRIPT", "9 65537\n");
  testsupport::ScopedEnv lingerEnv("FAKE_ASSISTANT_LINGER_MS", "3000");
  const std::string caption = LoadResString(kIsoJolietPropertiesCaption);
  struct {
    std::string userSheet, assistantSheet;
    bool replyWhileShown = false, notifiedAfter = false, enabled = false;
  } seen;

  auto modules = [&] {
    RegisterProgramModules();
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [&, run](int event) {
      if (run) run(event);
      if (event != 1) return;
      QTimer::singleShot(0, [&] {
        CMainFrame* frame = CMainFrame::GetMainFrame();
        CCDWindow* window = CCDWindow::Get();
        ASSERT_TRUE(frame && window);
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame);
        window->SetViewState(DWORD(VIEW_TRACKLIST));
        // The user: the data disc's row, then Alt+Enter.
        const int rows = window->TrackList()->RowCount();
        window->TrackList()->SelectRow(rows - 1);
        window->TrackList()->setFocus();
        seen.enabled = GetCommandRouter().Update(IDC_PROPERTIES).enabled;
        QTimer::singleShot(50, [&] {
          if (QWidget* sheet = QApplication::activeModalWidget()) {
            seen.userSheet = sheet->windowTitle().toStdString();
            QTest::keyClick(sheet, Qt::Key_Escape);
          }
        });
        QTest::keyClick(window->TrackList(), Qt::Key_Return, Qt::AltModifier);

        // The Assistant asks for the same row's properties while the user waits.
        frame->OnCommand(kIdAssistant);
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
          QWidget* sheet = QApplication::activeModalWidget();
          if (!sheet) return;
          poll.stop();
          seen.assistantSheet = sheet->windowTitle().toStdString();
          seen.replyWhileShown = Within(5000, [&] { return LogHas(log, "9 1\n"); });
          QTest::keyClick(sheet, Qt::Key_Escape);
        });
        poll.start();
        (void)Within(10000, [&] { return LogHas(log, "done\n") && !seen.assistantSheet.empty(); });
        poll.stop();
        seen.notifiedAfter = Within(2000, [&] { return LogHas(log, "notify 9\n"); });
        if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->SetModifiedFlag(FALSE);
        frame->OnCommand(kIdAppExit);
      });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTessaro(1, argv, modules), 0);
  EXPECT_TRUE(seen.enabled);
  EXPECT_EQ(seen.userSheet, caption);
  EXPECT_EQ(seen.assistantSheet, caption);
  EXPECT_TRUE(seen.replyWhileShown) << testsupport::ReadFile(log);
  EXPECT_TRUE(seen.notifiedAfter) << testsupport::ReadFile(log);
}

}  // namespace
