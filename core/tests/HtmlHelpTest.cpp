// HTML Help opens the help file with the desktop's viewer; a missing file and a desktop without a
// viewer are told apart. The desktop's tools are stand-ins on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
  const std::string bin = dir + "/bin", chm = dir + "/tessaro.chm", opened = dir + "/opened";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(chm, "ITSF"));
  WriteScript(bin + "/xdg-open", "printf '%s' \"$1\" > '" + opened + "'\n");
  testsupport::ScopedEnv env("PATH", bin + ":/usr/bin:/bin");

  EXPECT_EQ(OpenHtmlHelp(dir + "/none.chm"), HtmlHelpResult::kNoFile);

  WriteScript(bin + "/xdg-mime", "exit 0\n");  // the desktop knows no viewer for the type
  EXPECT_EQ(OpenHtmlHelp(chm), HtmlHelpResult::kNoViewer);
  EXPECT_NE(access(opened.c_str(), F_OK), 0) << "nothing was opened";

  WriteScript(bin + "/xdg-mime", "[ \"$3\" = application/vnd.ms-htmlhelp ] && echo xchm.desktop\n");
  EXPECT_EQ(OpenHtmlHelp(chm), HtmlHelpResult::kOpened);
  std::string text;
  for (int i = 0; i < 300 && text.empty(); ++i) {  // xdg-open runs detached
    text = testsupport::ReadFile(opened);
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(text, chm);
}

}  // namespace
