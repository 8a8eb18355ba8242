// The data-disc job's Save and Load through the project script.
#include <chrono>
#include <future>

#include "FSysFixture.h"
#include "OnTheFlyReader.h"
#include "ReportLog.h"
#include "IsoScript.h"

namespace {

std::string Section(const std::string& path) {
  std::string text = testsupport::ReadFile(path);
  return text.substr(std::min(text.size(), text.find("[ISO9660]")));
}

TEST_F(FSysJobTest, SaveAndLoadThroughTheProjectFile) {
  ASSERT_EQ(mkdir((base + "/Data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/Data/Sub").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/Data/one.txt", "one"));
  ASSERT_TRUE(testsupport::WriteFile(base + "/Data/Sub/two.txt", std::string(9000, 't')));
  ASSERT_TRUE(testsupport::WriteFile(base + "/Data/Sub/three.txt", "3"));
  AddFolder("Data");
  const std::string a = base + "/a.cpj", b = base + "/b.cpj";
  ASSERT_TRUE(testsupport::WriteFile(a, "[Tessaro Project]\n"));
  ASSERT_TRUE(testsupport::WriteFile(b, "[Tessaro Project]\n"));
  ASSERT_TRUE(job->Save(a.c_str()));
  const std::string first = Section(a);
  EXPECT_NE(first.find("VOLUME \"TESTVOL\"\n"), std::string::npos) << first;
  uint64_t size1 = 0;
  BuildAndStream(&size1);

  // A new project opened from the file.
  job->Discard();
  delete job;
  IsoFmtReset();
  job = new CCDJobFSys();
  job->Create("Data");
  job->Init(nullptr, nullptr, FindProjectType("ISO9660"), JOBMODE_NEW);
  job->New();
  ScopedScriptedMessages messages;
  ASSERT_TRUE(job->Load(a.c_str(), 0));
  EXPECT_TRUE(messages.Shown().empty());
  ASSERT_NE(job->GetRoot()->FindFolderByPath("Data\\Sub", TRUE), nullptr);
  ASSERT_TRUE(job->Save(b.c_str()));
  EXPECT_EQ(Section(b), first);
  uint64_t size2 = 0;
  BuildAndStream(&size2);
  EXPECT_EQ(size1, size2);

  // A project file that cannot be written fails the save.
  EXPECT_FALSE(job->Save((base + "/no/such/folder.cpj").c_str()));
}

// The El Torito settings of a loaded project survive a save and reach the next build as they were: a
// 1.44 MB floppy entry stays a floppy entry with its load segment and sector count.
TEST_F(FSysJobTest, BootSettingsSurviveLoadSaveAndBuild) {
  std::string floppy(1474560, '\0');
  floppy[510] = char(0x55);
  floppy[511] = char(0xAA);
  ASSERT_TRUE(testsupport::WriteFile(base + "/floppy.img", floppy));
  ASSERT_TRUE(testsupport::WriteFile(base + "/a.txt", "a"));
  const std::string torito = "TORITO\nFILE=" + base +
                             "/floppy.img\nLOADADDRESS=1000\nSECTORCOUNT=4\nEMULATION=2\nOS=0\n/TORITO\n";
  const std::string a = base + "/a.cpj", b = base + "/b.cpj";
  ASSERT_TRUE(testsupport::WriteFile(a, "[Tessaro Project]\n\n[ISO9660]\nNAMES UNIX\n" + torito + "\nROOT\nFILE \"a.txt\" \"" +
                                            base + "/a.txt\"\n"));
  ASSERT_TRUE(testsupport::WriteFile(b, "[Tessaro Project]\n"));
  ScopedScriptedMessages messages;
  ASSERT_TRUE(job->Load(a.c_str(), 0));
  ASSERT_TRUE(job->Save(b.c_str()));
  // The block as it was read, with what the image file was before its line.
  std::string saved = Section(b);
  const size_t noted = saved.find("TORITO\n# SOURCE ");
  ASSERT_NE(noted, std::string::npos) << saved;
  saved.erase(noted + 7, saved.find('\n', noted + 7) + 1 - (noted + 7));
  EXPECT_NE(saved.find(torito), std::string::npos) << Section(b);

  // A new project opened from the saved file builds the same boot entry.
  job->Discard();
  delete job;
  IsoFmtReset();
  job = new CCDJobFSys();
  job->Create("Data");
  job->Init(nullptr, nullptr, FindProjectType("ISO9660"), JOBMODE_NEW);
  job->New();
  ASSERT_TRUE(job->Load(b.c_str(), 0));
  EXPECT_TRUE(messages.Shown().empty());
  const std::string iso = BuildAndStream();
  if (access("/usr/bin/dumpet", X_OK) != 0) GTEST_SKIP() << "dumpet is not installed";
  const std::string report = Capture({"dumpet", "-i", iso});
  EXPECT_NE(report.find("1.44MB floppy"), std::string::npos) << report;
  EXPECT_NE(report.find("Media load segment: 0x1000"), std::string::npos) << report;
  EXPECT_NE(report.find("Load Sectors: 4 "), std::string::npos) << report;
}

// A boot image that became a FIFO after the project was opened, or is missing when the disc is built, stops
// the build (the disc would not boot) without blocking on the FIFO: the build's log says "Error opening the
// boot partition" and names the file, and no image or index is left.
TEST_F(FSysJobTest, UnopenableBootImageStopsTheBuild) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/a.txt", "a"));
  for (const bool fifo : {true, false}) {
    const std::string boot = base + (fifo ? "/boot.img" : "/gone.img");
    ASSERT_TRUE(testsupport::WriteFile(boot, std::string(4096, 'b')));
    const std::string project = base + "/a.cpj";
    ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n\n[ISO9660]\nTORITO\nFILE=" + boot +
                                                    "\n/TORITO\nROOT\nFILE \"a.txt\" \"" + base + "/a.txt\"\n"));
    ScopedScriptedMessages messages;
    ASSERT_TRUE(job->Load(project.c_str(), 0));
    ASSERT_EQ(unlink(boot.c_str()), 0);
    if (fifo) {
      ASSERT_EQ(mkfifo(boot.c_str(), 0600), 0);
    }
    auto run = std::async(std::launch::async, [&] { return job->Build(nullptr, 0, base.c_str(), nullptr, 0); });
    if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      int fd = open(boot.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      run.wait();
      FAIL() << "opening the boot image blocked";
    }
    EXPECT_EQ(run.get(), 0) << (fifo ? "a FIFO" : "a missing file");
    CReportLog* log = GetFSysReportLog();
    ASSERT_NE(log, nullptr);
    const std::string text = testsupport::ReadFile(log->GetPath());
    EXPECT_NE(text.find("Error opening the boot partition"), std::string::npos) << text;
    EXPECT_NE(text.find("The boot image file " + boot + " cannot be read."), std::string::npos) << text;
    EXPECT_EQ(Capture({"find", base, "-name", "Q9*"}), "") << "no image or index is left";
    messages.Answer(IDNO);
  }
}

}  // namespace
