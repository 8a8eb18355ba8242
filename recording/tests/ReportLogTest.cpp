// The report log: made by its first write with the header, closed with the footer, no file when nothing
// was written, deleted on request, and one box for a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include "MessageService.h"
#include "ReportLog.h"
#include "ResStrings.h"
#include "TestEnv.h"

namespace {

// Drives CReportLog against real files and checks what is on disk at each stage. Open only sets
// the path and mode, the first Write makes the file, and Close or the destructor adds the footer,
// so the blocks below end a log's scope before reading its file. The failure test scripts the
// message boxes and counts them over several calls, once for a file that can't be opened and once
// for one that can't be written.
bool LogExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(ReportLog, HeaderFooterAndNoEmptyFile) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("log");
  const std::string path = dir + "/otf.log";
  ASSERT_TRUE(testsupport::WriteFile(path, "old run\n"));
  {
    CReportLog log;
    ASSERT_TRUE(log.Open(path.c_str(), FALSE));
    EXPECT_FALSE(LogExists(path)) << "a new log deletes the old file at once";
  }
  EXPECT_FALSE(LogExists(path)) << "a log never written leaves no file";

  const std::string footer = "EOF: " + path + "\n";
  std::string text;
  {
    CReportLog log;
    log.Open(path.c_str(), FALSE);
    ASSERT_TRUE(log.Write("first\n"));
    ASSERT_TRUE(log.Write("second\n"));
    EXPECT_TRUE(log.HasContent());
    log.Close();
    text = testsupport::ReadFile(path);
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    EXPECT_EQ(text.rfind("File " + path + " created ", 0), 0u) << text;
    const std::string header = text.substr(0, text.find('\n'));
    EXPECT_NE(header.find(" Version 1."), std::string::npos) << header;
    EXPECT_EQ(header.find("Version Version"), std::string::npos) << header;
    EXPECT_NE(text.find("\nfirst\nsecond\n" + footer), std::string::npos) << text;
    EXPECT_EQ(text.find("old run"), std::string::npos);
    // The log was opened without append, so this write starts a fresh file: "first" is gone
    // afterwards, and the destructor supplies the second footer.
    ASSERT_TRUE(log.Write("again\n")) << "a write after Close makes the file anew";
  }
  const std::string again = testsupport::ReadFile(path);
  EXPECT_EQ(again.find("first"), std::string::npos) << again;
  EXPECT_NE(again.find("\nagain\n" + footer), std::string::npos) << again;

  {
    CReportLog log;
    log.Open(path.c_str(), TRUE);
    log.Write("appended\n");
  }
  // The whole earlier text, footer included, must be the start of the file.
  EXPECT_EQ(testsupport::ReadFile(path).rfind(again, 0), 0u) << "append keeps what was there";
  EXPECT_NE(testsupport::ReadFile(path).find("appended\n" + footer), std::string::npos);

  {
    CReportLog log;
    log.Open(path.c_str(), FALSE);
    log.SetDeleteOnClose(TRUE);
    log.Write("temporary\n");
    // The flag acts at close, so the file is there while the log is still open.
    EXPECT_TRUE(LogExists(path));
  }
  EXPECT_FALSE(LogExists(path)) << "deleted on close";
}

TEST(ReportLog, AFailureIsShownOnceAndSilencesTheLog) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  // The folders don't exist, so opening fails at the first write, not in Open.
  const std::string path = testsupport::MakeTempDir("log") + "/no/such/folder/otf.log";
  CReportLog log;
  log.Open(path.c_str(), FALSE);
  EXPECT_FALSE(log.Write("a\n"));
  EXPECT_FALSE(log.Write("b\n"));
  log.Close();
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text.rfind("Error opening " + path + " ", 0), 0u) << messages.Shown()[0].text;

  if (!LogExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CReportLog full;
  // On Linux this device opens normally but fails each write with "no space left", which reaches
  // the write error. Append mode matters here, since a new log deletes the file at its path.
  full.Open("/dev/full", TRUE);
  EXPECT_FALSE(full.Write("c\n"));
  EXPECT_FALSE(full.Write("d\n"));
  full.Close();
  ASSERT_EQ(messages.Shown().size(), 2u) << "no footer after a failed write, and no second box";
  EXPECT_EQ(messages.Shown()[1].text.rfind("Error writing to /dev/full ", 0), 0u) << messages.Shown()[1].text;
}

}  // namespace
