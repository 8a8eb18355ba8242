// The user guide that Help opens: every page links only to pages that exist, every language has the pages the
// English guide has, and Help and F1 open the page for what the user looks at (in the main window and in
// the dialogs), from the guide the build put beside the program. The desktop's tools are stand-ins on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QTest>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "MainCommandIds.h"
#include "AppState.h"
#include "CCDWindow.h"
#include "CDJob.h"
#include "CMeterStatusBar.h"
#include "CommandRouter.h"
#include "HtmlHelp.h"
#include "MainFrame.h"
#include "ProgramModules.h"
#include "ProjectWindow.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kIdAbout = 57664;

const std::string kGuide = std::string(TESSARO_SOURCE_DIR) + "/app/guide";

std::set<std::string> Pages(const std::string& folder) {
  std::set<std::string> pages;
  for (const auto& entry : fs::directory_iterator(folder)) pages.insert(entry.path().filename().string());
  return pages;
}

TEST(UserGuide, PagesLinkOnlyToPagesThatExistInEveryLanguage) {
  const std::set<std::string> english = Pages(kGuide + "/en");
  for (const std::string& page : {std::string(kGuideContents), std::string(kGuideIndex)})
    EXPECT_TRUE(english.count(page)) << page;
  for (const char* page : {guide::kMainWindow, guide::kDataDisc, guide::kAudioDisc, guide::kVideoCd, guide::kRecording,
                           guide::kImages, guide::kAppending, guide::kSpanning, guide::kSettings})
    EXPECT_TRUE(english.count(page)) << page;
  for (int code = 0; code <= 30; ++code) EXPECT_TRUE(english.count(HelpTopicForType(code))) << code;
  const std::regex link("(?:href|src)=\"([^\"#]+)");
  for (const auto& language : fs::directory_iterator(kGuide)) {
    if (!language.is_directory()) continue;
    EXPECT_EQ(Pages(language.path().string()), english) << language.path();
    for (const std::string& page : Pages(language.path().string())) {
      const std::string text = testsupport::ReadFile(language.path().string() + "/" + page);
      EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos) << page;
      for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
        const std::string target = (*it)[1];
        if (target.rfind("http", 0) == 0) continue;
        EXPECT_TRUE(fs::is_regular_file(language.path() / target)) << language.path() << "/" << page << ": " << target;
      }
    }
  }
}

void WriteScript(const std::string& path, const std::string& body) {
  ASSERT_TRUE(testsupport::WriteFile(path, "#!/bin/sh\n" + body));
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// The desktop's opener and its query stand in on PATH; Opened() waits for the page the opener was given.
class HelpPages {
 public:
  HelpPages() : dir_(testsupport::MakeTempDir("help")), env_("PATH", dir_ + "/bin:/usr/bin:/bin") {
    EXPECT_EQ(mkdir((dir_ + "/bin").c_str(), 0700), 0);
    WriteScript(dir_ + "/bin/xdg-open", "printf '%s' \"$1\" > '" + dir_ + "/opened'\n");
    WriteScript(dir_ + "/bin/xdg-mime", "echo browser.desktop\n");
  }
  std::string Opened() {
    const std::string file = dir_ + "/opened";
    std::string text;
    for (int i = 0; i < 1000 && text.empty(); ++i) {  // xdg-open runs detached
      text = testsupport::ReadFile(file);
      if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    unlink(file.c_str());
    return text;
  }

 private:
  std::string dir_;
  testsupport::ScopedEnv env_;
};

const std::string kBuiltGuide =
    fs::path(std::string(TESSARO_BUILD_DIR) + "/share/doc/tessaro").lexically_normal().string();

// Help > Contents opens the guide's contents and Help > Index its index of terms, whatever the window shows;
// the key of Contents, F1, opens the page for what the window shows.
TEST(UserGuide, HelpMenuOpensContentsAndIndexAndF1ThePageForWhatTheWindowShows) {
  SetResourceLanguage("en");
  HelpPages pages;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication qapp(argc, argv);
  CTessaroApp app({});
  const auto oldTopic = GetAppHooks().helpTopic;
  GetAppHooks().helpTopic = [] { return HelpTopicForView(4, -1); };  // the record view
  {
    CMainFrame frame;
    GetCommandRouter().Execute(57670);  // Help > Contents
    EXPECT_EQ(pages.Opened(), kBuiltGuide + "/en/" + kGuideContents);
    GetCommandRouter().Execute(57666);  // Help > Index
    EXPECT_EQ(pages.Opened(), kBuiltGuide + "/en/" + kGuideIndex);
    GetCommandRouter().ExecuteIfEnabled(57670, CN_ACCELERATOR);  // F1
    EXPECT_EQ(pages.Opened(), kBuiltGuide + "/en/recording.html");
  }
  GetAppHooks().helpTopic = oldTopic;
}

// Runs action on the modal window once it is shown and active.
void WhenModal(const std::function<void(QWidget*)>& action) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible() || QApplication::activeWindow() != modal) {
    QTimer::singleShot(20, [action] { WhenModal(action); });
    return;
  }
  action(modal);
}

void PressF1() {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, Qt::Key_F1);
}

// F1 in the running program, in German: the page of the project type's view the user looks at, the page
// of a dialog the guide has one for, the index in any other dialog; Shift+F1 and a click the page of what
// was clicked, in the main window and inside a modal dialog.
TEST(UserGuide, F1OpensThePageOfWhatTheUserLooksAtInTheUsersLanguage) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  HelpPages pages;
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "ISO9660");
  struct LanguageAfter {  // the tests after this one read the program's texts in English again
    ~LanguageAfter() { WriteSetting("General", "Language", ""); }
  } languageAfter;
  WriteSetting("General", "Language", "de");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  std::map<std::string, std::string> opened;
  auto modules = [&] {
    RegisterProgramModules();
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [&, run](int event) {
      if (run) run(event);
      if (event != 1) return;
      QTimer::singleShot(0, [&] {
        CMainFrame* frame = CMainFrame::GetMainFrame();
        CCDWindow* window = CCDWindow::Get();
        if (!frame || !window || !GetDataDiscJob()) {  // the run ends rather than waiting for the steps
          ADD_FAILURE() << "the program did not start on a data disc";
          if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->SetModifiedFlag(FALSE);
          if (frame) frame->OnCommand(kIdAppExit);
          return;
        }
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        window->OnCommand(IDC_FILESYSTEM);
        PressF1();
        opened["file system view"] = pages.Opened();
        window->SetActiveJob(GetDataDiscJob(), 1, 0);
        window->SetViewState(DWORD(VIEW_EDITOR));
        ASSERT_EQ(window->GetActiveJob(), GetDataDiscJob());
        PressF1();
        opened["editor view"] = pages.Opened();
        window->SetViewState(DWORD(VIEW_RECORD));
        PressF1();
        opened["record view"] = pages.Opened();
        // Shift+F1, then a click on the project window: the page of what it shows.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_F1,
                        Qt::ShiftModifier);
        QTest::mouseClick(window, Qt::LeftButton);
        opened["context help"] = pages.Opened();
        WhenModal([&](QWidget* meterSize) {
          PressF1();
          opened["CD Meter Size"] = pages.Opened();
          // Shift+F1 inside the modal dialog, then a click on it: the dialog's page.
          QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : meterSize, Qt::Key_F1,
                          Qt::ShiftModifier);
          QTest::mouseClick(meterSize, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
          opened["CD Meter Size context help"] = pages.Opened();
          qobject_cast<QDialog*>(meterSize)->reject();
          WhenModal([&](QWidget* about) {
            PressF1();
            opened["About"] = pages.Opened();
            qobject_cast<QDialog*>(about)->reject();
            QTimer::singleShot(0, [] {
              if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->SetModifiedFlag(FALSE);
              CMainFrame::GetMainFrame()->OnCommand(kIdAppExit);
            });
          });
          QTimer::singleShot(0, [] { CMainFrame::GetMainFrame()->OnCommand(kIdAbout); });
        });
        frame->OnCommand(ID_CD_METER_SIZE);
      });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTessaro(1, argv, modules), 0);
  const std::string de = kBuiltGuide + "/de/";
  EXPECT_EQ(opened["file system view"], de + guide::kDataDisc);
  EXPECT_EQ(opened["editor view"], de + guide::kDataDisc);
  EXPECT_EQ(opened["record view"], de + guide::kRecording);
  EXPECT_EQ(opened["context help"], de + guide::kRecording) << "Shift+F1 and a click";
  EXPECT_EQ(opened["CD Meter Size"], de + guide::kSettings);
  EXPECT_EQ(opened["CD Meter Size context help"], de + guide::kSettings) << "Shift+F1 in a dialog and a click";
  EXPECT_EQ(opened["About"], de + kGuideIndex);
}

}  // namespace
