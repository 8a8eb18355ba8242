// The user guide that Help opens: every page links only to pages that exist, every language has the pages the
// English guide has, and F1 in the main window opens the page for what it shows, from the guide the build
// put beside the program. The desktop's tools are stand-ins on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "AppState.h"
#include "CommandRouter.h"
#include "HtmlHelp.h"
#include "MainFrame.h"
#include "ProjectWindow.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "TessaroApp.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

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
  for (int state = 0; state <= 5; ++state) EXPECT_TRUE(english.count(HelpTopicForView(state))) << state;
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

// F1 opens the page for what the window shows; Help > Index the index of terms.
TEST(UserGuide, HelpOpensThePageForWhatTheWindowShows) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("help");
  const std::string opened = dir + "/opened";
  ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0700), 0);
  WriteScript(dir + "/bin/xdg-open", "printf '%s' \"$1\" > '" + opened + "'\n");
  WriteScript(dir + "/bin/xdg-mime", "echo browser.desktop\n");
  testsupport::ScopedEnv env("PATH", dir + "/bin:/usr/bin:/bin");
  auto openedPage = [&] {
    std::string text;
    for (int i = 0; i < 500 && text.empty(); ++i) {  // xdg-open runs detached
      text = testsupport::ReadFile(opened);
      if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    unlink(opened.c_str());
    return text;
  };
  const std::string guide = fs::path(std::string(TESSARO_BUILD_DIR) + "/share/doc/tessaro").lexically_normal().string();

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication qapp(argc, argv);
  CTessaroApp app({});
  const auto oldTopic = GetAppHooks().helpTopic;
  GetAppHooks().helpTopic = [] { return HelpTopicForView(4); };  // the record view
  {
    CMainFrame frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_EQ(openedPage(), guide + "/en/recording.html");
    GetCommandRouter().Execute(57666);  // Help > Index
    EXPECT_EQ(openedPage(), guide + "/en/" + kGuideIndex);
  }
  GetAppHooks().helpTopic = oldTopic;
}

}  // namespace
