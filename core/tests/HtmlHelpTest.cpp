// Help opens a page of the user guide with the desktop's viewer for web pages; a missing page and a desktop
// without a viewer are told apart. The desktop's tools are stand-ins on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "HtmlHelp.h"
#include "ScopedEnv.h"
#include "TestEnv.h"

namespace {

void WriteScript(const std::string& path, const std::string& body) {
  ASSERT_TRUE(testsupport::WriteFile(path, "#!/bin/sh\n" + body));
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

TEST(HtmlHelp, OpensWithTheDesktopsViewerOrSaysWhatIsMissing) {
  const std::string dir = testsupport::MakeTempDir("help");
  const std::string bin = dir + "/bin", page = dir + "/index.html", opened = dir + "/opened";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(page, "<!DOCTYPE html>"));
  WriteScript(bin + "/xdg-open", "printf '%s' \"$1\" > '" + opened + "'\n");
  testsupport::ScopedEnv env("PATH", bin + ":/usr/bin:/bin");

  EXPECT_EQ(OpenHtmlHelp(dir + "/none.html"), HtmlHelpResult::kNoFile);

  WriteScript(bin + "/xdg-mime", "exit 0\n");  // the desktop knows no viewer for web pages
  EXPECT_EQ(OpenHtmlHelp(page), HtmlHelpResult::kNoViewer);
  EXPECT_NE(access(opened.c_str(), F_OK), 0) << "nothing was opened";

  WriteScript(bin + "/xdg-mime", "[ \"$3\" = text/html ] && echo browser.desktop\n");
  EXPECT_EQ(OpenHtmlHelp(page), HtmlHelpResult::kOpened);
  std::string text;
  for (int i = 0; i < 300 && text.empty(); ++i) {  // xdg-open runs detached
    text = testsupport::ReadFile(opened);
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(text, page);
}

// The guide beside an installed program (<prefix>/lib/tessaro) or in the build tree (build/bin); a page in
// the user's language where there is one, else the English one.
TEST(HtmlHelp, GuideFolderAndPagesInTheLanguage) {
  auto make = [](const std::string& guide, const std::vector<std::string>& pages) {
    for (const std::string& page : pages) {
      ASSERT_EQ(system(("mkdir -p \"$(dirname '" + guide + "/" + page + "')\"").c_str()), 0);
      ASSERT_TRUE(testsupport::WriteFile(guide + "/" + page, page));
    }
  };
  const std::string installed = testsupport::MakeTempDir("installed");
  EXPECT_EQ(UserGuideFolder(installed + "/lib/tessaro"), installed + "/share/doc/tessaro")
      << "no guide anywhere: the place it is installed to";
  make(installed + "/share/doc/tessaro", {"en/index.html", "en/recording.html", "de/recording.html"});
  EXPECT_EQ(UserGuideFolder(installed + "/lib/tessaro"), installed + "/share/doc/tessaro");

  const std::string build = testsupport::MakeTempDir("build");
  make(build + "/share/doc/tessaro", {"en/index.html"});
  EXPECT_EQ(UserGuideFolder(build + "/bin"), build + "/share/doc/tessaro");

  const std::string guide = installed + "/share/doc/tessaro";
  EXPECT_EQ(UserGuidePage(guide, "de", "recording.html"), guide + "/de/recording.html");
  EXPECT_EQ(UserGuidePage(guide, "de", "index.html"), guide + "/en/index.html");
  EXPECT_EQ(UserGuidePage(guide, "fr", "recording.html"), guide + "/en/recording.html");
}

}  // namespace
