// A data-disc job made as the program makes it, a scratch folder of sources, and the track streamed back
// through the job's FillBuffer into a flat image.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "CCDJobFSys.h"
#include "FsEntry.h"
#include "KeptAppSettings.h"
#include "MessageService.h"
#include "NameRules.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "TestEnv.h"
#include "ToolRunner.h"

class FSysJobTest : public ::testing::Test {
 protected:
  KeptAppSettings keptSettings;  // what a test sets is back for the next one
  void SetUp() override {
    SetResourceLanguage("en");
    AppSettingKeys();
    CAppSettings& s = GetAppSettings();
    s.m_isoNames = 2;
    s.m_generateJoliet = TRUE;
    s.m_fastMode = FALSE;
    s.m_finalizeMode = 0;
    s.m_isoPvd.volumeId = "TESTVOL";
    s.m_jolietVd.volumeId = "Test Volume";
    base = testsupport::MakeTempDir("fsys");
    const char* tmp = getenv("TMPDIR");
    oldTmp = tmp ? tmp : "";
    setenv("TMPDIR", base.c_str(), 1);  // the build's report logs go to the scratch folder
    job = new CCDJobFSys();
    job->Create("Data");
    job->Init(nullptr, nullptr, FindProjectType("ISO9660"), JOBMODE_NEW);
    job->New();
  }
  void TearDown() override {
    SetConflictPromptHandler(nullptr);
    job->Discard();
    delete job;
    IsoFmtReset();
    if (oldTmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp.c_str(), 1);
  }

  // The Conflict dialog answered as a person takes its offer: Change to the Joliet name it proposes for a
  // Joliet clash, Abort for any other. The answer goes when the test ends.
  static void ChangeJolietClashesToTheOfferedName() {
    SetConflictPromptHandler([](CString& name, WORD, BOOL joliet, CFsEntry*, BOOL, int*, int) {
      CString made;
      if (joliet) MakeJolietName(name.c_str(), made);
      name = made;
      return joliet ? CONFLICT_CHANGE : CONFLICT_ABORT;
    });
  }

  // Adds the folder (a child of base) to the root.
  void AddFolder(const std::string& name) {
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(base + "/" + name, find));
    CFsDirEntry* root = job->GetRoot();
    root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    WORD status = 0;
    ASSERT_NE(root->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr,
                                  TRUE, nullptr),
              nullptr);
    ASSERT_EQ(status, 0);
  }

  // Streams the whole track through FillBuffer into out (all-zero chunks become holes). Returns the bytes
  // delivered; expected is the track length in bytes.
  static uint64_t Stream(CCDJobFSys* j, const std::string& out, uint64_t expected) {
    int fd = open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    if (j->FillBuffer(0, nullptr, 1) == 0) {
      close(fd);
      return 0;
    }
    std::vector<char> buffer(16 * 2048 * 16);
    uint64_t total = 0;
    while (total < expected) {
      DWORD want = DWORD(std::min<uint64_t>(buffer.size(), expected - total));
      DWORD got = j->FillBuffer(0, buffer.data(), want);
      const bool zero = got == 0 || (buffer[0] == 0 && std::memcmp(buffer.data(), buffer.data() + 1, got - 1) == 0);
      if (!zero && pwrite(fd, buffer.data(), got, off_t(total)) != ssize_t(got)) break;
      total += got;
      if (got < want) break;
    }
    if (ftruncate(fd, off_t(total)) != 0) total = 0;
    close(fd);
    j->FillBuffer(0, nullptr, 0);
    return total;
  }

  // Builds the job into its image and index and streams the track into base/out.iso; progress, when given,
  // is the build's progress callback (an FSysProgressProc).
  std::string BuildAndStream(uint64_t* delivered = nullptr, void* progress = nullptr) {
    const std::string iso = base + "/out.iso";
    EXPECT_EQ(job->Build(nullptr, 0, base.c_str(), progress, 0), 1);
    ZEB_TRACKINFO track{};
    EXPECT_EQ(job->GetTracks(&track, 1), 1);
    uint64_t expected = uint64_t(track.dwLength) * 2048;
    uint64_t got = Stream(job, iso, expected);
    if (delivered) *delivered = got;
    else EXPECT_EQ(got, expected);
    return iso;
  }

  std::string base;
  std::string oldTmp;
  CCDJobFSys* job = nullptr;
};

// Output of a program started with an argv (no shell); stderr goes with it. status receives the exit code.
inline std::string Capture(const std::vector<std::string>& argv, int* status = nullptr) {
  testsupport::ToolOutput run = testsupport::RunTool(argv);
  if (status) *status = run.status;
  return run.out;
}
