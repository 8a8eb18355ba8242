// Disc verify of a data disc made from a project: its image, extracted by xorriso, stands for the mounted
// disc.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "DiscVerify.h"
#include "VerifyCommand.h"
#include "FSysFixture.h"
#include "OutsideTools.h"

namespace {

class DiscVerifyTest : public FSysJobTest {
 protected:
  // Writes the project's sources, builds the disc image and extracts it as the disc's files.
  void MakeDisc() {
    ASSERT_EQ(mkdir((base + "/Project").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base + "/Project/Sub Folder").c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteFile(base + "/Project/readme.txt", "hello\n"));
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    ASSERT_TRUE(testsupport::WriteFile(base + "/Project/Sub Folder/data file.bin", big));
    ASSERT_TRUE(testsupport::WriteFile(base + "/Project/empty.txt", ""));
    AddFolder("Project");
    const std::string iso = BuildAndStream();
    root = base + "/disc";
    int status = -1;
    const std::string out = Capture({"xorriso", "-osirrox", "on", "-indev", iso, "-extract", "/", root}, &status);
    ASSERT_EQ(status, 0) << out;
  }
  void Run(VerifyRun& run, const CString& label = "Test Volume") {
    run.discRoot = root;
    run.driveName = "/dev/sr0";
    run.readLabel = [label] { return label; };
    VerifyProjectDisc(*job, run);
  }
  std::string root;
};

TEST_F(DiscVerifyTest, PassesThenNamesTheChangedSource) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeDisc();
  VerifyRun clean;
  Run(clean);
  EXPECT_FALSE(clean.aborted);
  EXPECT_TRUE(clean.log.empty()) << clean.log.front();

  // One byte of a source changes after the write: the file is named.
  {
    std::fstream f(base + "/Project/Sub Folder/data file.bin", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(70000);
    f.put('X');
  }
  VerifyRun changed;
  Run(changed);
  ASSERT_EQ(changed.log.size(), 1u);
  EXPECT_EQ(changed.log[0], root + "/Project/Sub Folder/data file.bin and " + base +
                                "/Project/Sub Folder/data file.bin: files are different.\n");

  // A removed disc file is reported; a shorter source is a different length.
  ASSERT_EQ(unlink((root + "/Project/readme.txt").c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/Project/Sub Folder/data file.bin", "short"));
  VerifyRun broken;
  Run(broken);
  ASSERT_EQ(broken.log.size(), 3u);
  EXPECT_EQ(broken.log[0], root + "/Project/readme.txt: Could not open Joliet file. Trying ISO part.\n");
  EXPECT_NE(broken.log[1].find("could not be opened"), std::string::npos) << broken.log[1];
  EXPECT_NE(broken.log[2].find("different length"), std::string::npos) << broken.log[2];
  EXPECT_TRUE(messages.Shown().empty());
}

// A source swapped for a link to another file after the write is not the source that was added: verify
// names it as unopenable, as the write refused it, instead of comparing the disc with the other file.
TEST_F(DiscVerifyTest, ASourceSwappedForALinkIsNotCompared) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeDisc();
  ASSERT_TRUE(testsupport::WriteFile(base + "/private.txt", "hello\n"));
  ASSERT_EQ(unlink((base + "/Project/readme.txt").c_str()), 0);
  ASSERT_EQ(symlink((base + "/private.txt").c_str(), (base + "/Project/readme.txt").c_str()), 0);
  VerifyRun run;
  Run(run);
  ASSERT_EQ(run.log.size(), 1u);
  EXPECT_EQ(run.log[0], root + "/Project/readme.txt: Source " + base + "/Project/readme.txt could not be opened.\n");
}

TEST_F(DiscVerifyTest, WrongLabelAsksAbortRetryIgnore) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeDisc();
  messages.Answer(IDIGNORE);
  VerifyRun ignored;
  Run(ignored, "OTHER DISC");
  EXPECT_FALSE(ignored.aborted);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Please insert the disc with volume ID \"Test Volume\" into drive /dev/sr0.\n");
  EXPECT_EQ(messages.Shown()[0].type, UINT(MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION));
  messages.Answer(IDABORT);
  VerifyRun aborted;
  Run(aborted, "OTHER DISC");
  EXPECT_TRUE(aborted.aborted);
  EXPECT_TRUE(aborted.log.empty());
  VerifyRun isoLabel;
  Run(isoLabel, "testvol");  // the ISO 9660 label, any case
  EXPECT_EQ(messages.Shown().size(), 2u);
}

// Retry reads the label again: a disc put in meanwhile is verified.
TEST_F(DiscVerifyTest, RetryReadsTheLabelAgain) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeDisc();
  messages.Answer(IDRETRY);
  std::vector<CString> labels = {"OTHER DISC", "Test Volume"};
  int reads = 0;
  VerifyRun run;
  run.discRoot = root;
  run.driveName = "/dev/sr0";
  run.readLabel = [&] { return labels[size_t(std::min(reads++, 1))]; };
  VerifyProjectDisc(*job, run);
  EXPECT_FALSE(run.aborted);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(messages.Shown().size(), 1u);
  EXPECT_TRUE(run.log.empty()) << run.log.front();
}

// A drive without a medium asks Retry/Cancel before the file is given up: Retry opens it again, Cancel
// ends the run without a log line.
TEST_F(DiscVerifyTest, DriveNotReadyAsksRetryOrCancel) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeDisc();
  for (int answer : {IDRETRY, IDCANCEL}) {
    messages.Clear();
    messages.Answer(answer);
    int notReady = 1;  // the first open finds no medium
    VerifyRun run;
    run.openDisc = [&](const CString& path) {
      if (notReady-- > 0) {
        errno = ENOMEDIUM;
        return -1;
      }
      return ::open(path.c_str(), O_RDONLY);
    };
    Run(run);
    ASSERT_EQ(messages.Shown().size(), 1u) << answer;
    EXPECT_NE(messages.Shown()[0].text.find(" could not be opened.\n" + CString(std::strerror(ENOMEDIUM))),
              std::string::npos)
        << messages.Shown()[0].text;
    EXPECT_EQ(messages.Shown()[0].type, UINT(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
    EXPECT_EQ(bool(run.aborted), answer == IDCANCEL);
    EXPECT_TRUE(run.log.empty()) << run.log.front();
  }
}

// Without a disc the drive's mount folder is gone and the open finds no such file: that is asked about as
// a drive that is not ready; Retry, once the disc is back, verifies it. A file missing from a disc that is
// there is only logged.
TEST_F(DiscVerifyTest, AMountFolderGoneWithTheDiscAsksRetryOrCancel) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeDisc();
  const std::string away = base + "/away";
  ASSERT_EQ(std::rename(root.c_str(), away.c_str()), 0);
  messages.Answer(IDRETRY);
  int opens = 0;
  VerifyRun run;
  run.openDisc = [&](const CString& path) {
    if (opens++ == 1) std::rename(away.c_str(), root.c_str());  // the disc is put in while the question shows
    return ::open(path.c_str(), O_RDONLY);
  };
  Run(run);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find(CString(std::strerror(ENOMEDIUM))), std::string::npos)
      << messages.Shown()[0].text;
  EXPECT_FALSE(run.aborted);
  EXPECT_TRUE(run.log.empty()) << run.log.front();

  messages.Clear();
  ASSERT_EQ(unlink((root + "/Project/empty.txt").c_str()), 0);
  VerifyRun missing;
  Run(missing);
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_FALSE(missing.log.empty());
}

// A set of two discs is verified disc by disc: each pass compares the files of its disc, and the second
// disc is asked for; Cancel there ends the run.
TEST_F(DiscVerifyTest, SpannedSetIsVerifiedDiscByDisc) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeDisc();
  job->m_bSpanning = TRUE;
  job->m_nDiscCount = 2;
  CFsDirEntry* project = job->GetRoot()->FindSubdir("Project", TRUE);
  ASSERT_NE(project, nullptr);
  for (CFsFileEntry* f : project->GetFiles()) f->SetDiscNumber(1);
  CFsFileEntry* big = project->FindSubdir("Sub Folder", TRUE)->FindFile("data file.bin", TRUE, -1, FALSE);
  ASSERT_NE(big, nullptr);
  big->SetDiscNumber(2);
  // The file of disc 2 differs from its source: only the second pass sees it.
  {
    std::fstream f(base + "/Project/Sub Folder/data file.bin", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(10);
    f.put('X');
  }
  messages.Answer(IDCANCEL);
  VerifyRun first;
  Run(first);
  EXPECT_TRUE(first.aborted);
  EXPECT_TRUE(first.log.empty()) << first.log.front();
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Please insert disc 2 of the spanning disc set");
  EXPECT_EQ(messages.Shown()[0].type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));

  messages.Answer(IDOK);
  VerifyRun both;
  Run(both);
  EXPECT_FALSE(both.aborted);
  ASSERT_EQ(both.log.size(), 1u);
  EXPECT_NE(both.log[0].find("data file.bin: files are different"), std::string::npos) << both.log[0];
}

}  // namespace

namespace {

TEST_F(DiscVerifyTest, OutcomeAndLogFile) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  MakeDisc();
  const std::string log = base + "/verify.log";
  EXPECT_FALSE(RunDiscVerify(*job, root, [] { return CString("Test Volume"); }, log));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Verify reported no errors");
  EXPECT_NE(access(log.c_str(), F_OK), 0);  // nothing logged, no file

  ASSERT_TRUE(testsupport::WriteFile(base + "/Project/readme.txt", "HELLO\n"));
  messages.Clear();
  messages.Answer(IDNO);
  RunDiscVerify(*job, root, [] { return CString("Test Volume"); }, log);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Do you want to view the verify log file?");
  EXPECT_NE(access(log.c_str(), F_OK), 0);  // not viewed: removed

  GetAppSettings().m_externalEditor = "/bin/true";
  messages.Answer(IDYES);
  RunDiscVerify(*job, root, [] { return CString("Test Volume"); }, log);
  // The report log's header line, what differed, and its footer line.
  const std::string text = testsupport::ReadFile(log);
  EXPECT_EQ(text.rfind("File " + log + " created ", 0), 0u) << text;
  EXPECT_NE(text.find("\n" + root + "/Project/readme.txt and " + base + "/Project/readme.txt: files are different.\n"),
            std::string::npos) << text;
  const std::string footer = "EOF: " + log + "\n";
  EXPECT_EQ(text.compare(text.size() - std::min(text.size(), footer.size()), std::string::npos, footer), 0) << text;
}

}  // namespace
