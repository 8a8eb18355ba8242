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
  EXPECT_NE(Section(b).find(torito), std::string::npos) << Section(b);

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

// A boot image that became a FIFO after the project was opened is refused when the track is written
// (logged; fill blocks in its place) instead of blocking the write.
TEST_F(FSysJobTest, BootImageThatBecameAFifoIsRefused) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/boot.img", std::string(4096, 'b')));
  ASSERT_TRUE(testsupport::WriteFile(base + "/a.txt", "a"));
  const std::string project = base + "/a.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n\n[ISO9660]\nTORITO\nFILE=" + base +
                                                  "/boot.img\n/TORITO\nROOT\nFILE \"a.txt\" \"" + base + "/a.txt\"\n"));
  ScopedScriptedMessages messages;
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  const std::string fifo = base + "/boot.img";
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto run = std::async(std::launch::async, [&] { return BuildAndStream(); });
  if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    run.wait();
    FAIL() << "opening the boot image blocked";
  }
  const std::string iso = run.get();
  CReportLog* log = GetFSysReportLog();
  ASSERT_NE(log, nullptr);
  EXPECT_NE(testsupport::ReadFile(log->GetPath()).find("Error opening the boot partition"), std::string::npos);
  EXPECT_NE(testsupport::ReadFile(iso).find(kOtfFillBlockText), std::string::npos);
  messages.Answer(IDNO);
}

// A boot image file missing when the disc is built leaves it unbootable: the build's log names the file.
TEST_F(FSysJobTest, MissingBootImageIsNamedInTheBuildsLog) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/a.txt", "a"));
  const std::string project = base + "/a.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n\n[ISO9660]\nTORITO\nFILE=" + base +
                                                  "/gone.img\n/TORITO\nROOT\nFILE \"a.txt\" \"" + base + "/a.txt\"\n"));
  ScopedScriptedMessages messages;
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  BuildAndStream();
  CReportLog* log = GetFSysReportLog();
  ASSERT_NE(log, nullptr);
  const std::string text = testsupport::ReadFile(log->GetPath());
  EXPECT_NE(text.find("The boot image file " + base + "/gone.img cannot be read"), std::string::npos) << text;
  messages.Answer(IDNO);
}

}  // namespace
