// The data-disc job's Save and Load through the project script.
#include "FSysFixture.h"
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

}  // namespace
