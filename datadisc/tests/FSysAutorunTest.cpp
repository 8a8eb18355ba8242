// The data disc's generated AUTORUN.INF: the root entry, the sheet's flow, and a project that keeps it
// through save, open and the image.
#include <sys/stat.h>

#include "AutorunSheet.h"
#include "AutorunText.h"
#include "FSysEditing.h"
#include "FSysFixture.h"
#include "HostTreeCallbacks.h"
#include "HostCallbacks.h"
#include "OutsideTools.h"

namespace {

// Installs a sheet runner for one test.
struct ScopedSheet {
  explicit ScopedSheet(AutorunSheetRunner runner) { SetAutorunSheetRunner(std::move(runner)); }
  ~ScopedSheet() { SetAutorunSheetRunner(nullptr); }
};

CFsFileEntry* AddDiskFile(CFsDirEntry* folder, const std::string& dir, const std::string& name) {
  FsFindData find;
  if (!FsFindDataFromPath(dir + "/" + name, find)) return nullptr;
  folder->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  WORD status = 0;
  return static_cast<CFsFileEntry*>(folder->AddFileFromSource(&find, dir.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET,
                                                             &status, nullptr, nullptr, nullptr));
}

}  // namespace

TEST_F(FSysJobTest, GeneratedEntryComesFirstAndGoesAgain) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/a.txt", "a"));
  CFsDirEntry* root = job->GetRoot();
  ASSERT_NE(AddDiskFile(root, base, "a.txt"), nullptr);
  EXPECT_FALSE(job->AddAutorunEntry());  // no temporary file yet
  ASSERT_TRUE(job->EnsureAutorunTempFile());
  ASSERT_TRUE(testsupport::WriteFile(job->m_szAutorunTempFile, "[autorun]\r\n"));
  ASSERT_TRUE(job->AddAutorunEntry());
  ASSERT_TRUE(job->AddAutorunEntry());  // again: the old entry goes first
  ASSERT_EQ(root->GetFiles().size(), 2u);
  CFsFileEntry* entry = root->GetFiles().front();
  EXPECT_EQ(entry, job->m_pAutorunEntry);
  EXPECT_EQ(entry->GetIsoName(), "AUTORUN.INF");
  EXPECT_EQ(entry->GetJolietName(), "Autorun.inf");
  EXPECT_EQ(job->FindUserAutorunFile(), nullptr);

  // Deleting it in the editor switches autorun off; so does a plug-in's removal of it.
  ASSERT_EQ(DeleteEntries(*job, {entry}), 1);
  EXPECT_FALSE(job->m_bAutorun);
  EXPECT_EQ(job->m_pAutorunEntry, nullptr);
  job->m_bAutorun = TRUE;
  ASSERT_TRUE(job->AddAutorunEntry());
  ASSERT_EQ(RemoveTreeEntryByNode(job->m_pAutorunEntry->GetIsoNode()), 1);
  EXPECT_FALSE(job->m_bAutorun);
  EXPECT_EQ(job->m_pAutorunEntry, nullptr);

  // A file of the user's own named so is found, and goes only with the search by name.
  ASSERT_TRUE(testsupport::WriteFile(base + "/autorun.inf", "[autorun]\r\n"));
  CFsFileEntry* own = AddDiskFile(root, base, "autorun.inf");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(job->FindUserAutorunFile(), own);
  ASSERT_TRUE(job->AddAutorunEntry());
  EXPECT_EQ(job->FindUserAutorunFile(), own);  // the generated one does not count
  job->RemoveAutorunEntry(FALSE);
  EXPECT_EQ(job->FindUserAutorunFile(), own);
  job->RemoveAutorunEntry(TRUE);
  EXPECT_EQ(job->FindUserAutorunFile(), nullptr);
  EXPECT_EQ(root->GetFiles().size(), 1u);
}

TEST_F(FSysJobTest, AutorunSheetPresetsFromTheEntryAndStoresOnOk) {
  EXPECT_EQ(job->EditAutorun(nullptr, 1), 0);  // no sheet in this program
  ASSERT_EQ(mkdir((base + "/Setup Files").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/Setup Files/setup.exe", "MZ"));
  AddFolder("Setup Files");
  CFsEntry* setup = job->GetRoot()->FindFileByPath("Setup Files\\setup.exe", TRUE);
  ASSERT_NE(setup, nullptr);

  std::vector<AutorunSheetRequest> seen;
  int answer = IDOK;
  ScopedSheet sheet([&](CCDJobFSys&, CAutorunModel& m, const AutorunSheetRequest& r) {
    seen.push_back(r);
    if (r.page == 1) {
      EXPECT_EQ(m.program, "Setup Files\\setup.exe");
      m.parameters = "/s";
    }
    if (r.page == 3) {
      EXPECT_EQ(m.program, "Setup Files\\setup.exe");  // read back from the file
      EXPECT_TRUE(r.openLastVerb);
      EXPECT_EQ(m.verbs.size(), 1u);
      EXPECT_EQ(m.verbs.back().name, "verb1");
      EXPECT_EQ(m.verbs.back().menuText, "verb1");
      EXPECT_EQ(m.verbs.back().command, "Setup Files\\setup.exe");
      m.program = "never.exe";
    }
    return answer;
  });
  // The project the text belongs to is marked modified.
  static int modified;
  modified = 0;  // a static for the plain callback: counted afresh on every run of the test
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  auto* const hostSetModified = cb->SetModified;
  cb->SetModified = [](BOOL on) -> BOOL { return modified += on ? 1 : 0; };
  EXPECT_EQ(job->EditAutorun(setup, 1), 1);
  cb->SetModified = hostSetModified;
  EXPECT_EQ(modified, 1);
  // Without an icon the program gives it too.
  const std::string stored =
      "[autorun]\r\nopen=\"Setup Files\\setup.exe\" /s\r\nicon=\"Setup Files\\setup.exe\",0\r\n";
  EXPECT_EQ(testsupport::ReadFile(job->m_szAutorunTempFile), stored);
  EXPECT_TRUE(job->m_bAutorunContent);
  EXPECT_TRUE(job->m_bAutorun);
  EXPECT_EQ(job->GetRoot()->GetFiles().front(), job->m_pAutorunEntry);

  answer = IDCANCEL;
  EXPECT_EQ(job->EditAutorun(setup, 3), 1);
  EXPECT_EQ(testsupport::ReadFile(job->m_szAutorunTempFile), stored);
  ASSERT_EQ(seen.size(), 2u);
}

TEST_F(FSysJobTest, AutorunSurvivesSaveAndOpenAndReachesTheImage) {
  ScopedScriptedMessages messages;
  ASSERT_TRUE(testsupport::WriteFile(base + "/readme.txt", "read me"));
  ASSERT_NE(AddDiskFile(job->GetRoot(), base, "readme.txt"), nullptr);
  CAutorunModel model;
  ParseAutorunText("[autorun]\nopen=setup.exe /a /b\nicon=disc.ico\nshell\\readme=&Read Me\n"
                   "shell\\readme\\command=notepad readme.txt\n[Other]\nkey=value\n",
                   model);
  ASSERT_TRUE(job->StoreAutorun(model));
  const std::string text = BuildText(model);
  const std::string project = base + "/autorun.cpj";
  ASSERT_TRUE(job->Save(project.c_str()));

  job->New();
  EXPECT_FALSE(job->m_bAutorun);
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  EXPECT_TRUE(job->m_bAutorun);
  EXPECT_TRUE(job->m_bAutorunContent);
  ASSERT_NE(job->m_pAutorunEntry, nullptr);
  EXPECT_EQ(job->GetRoot()->GetFiles().front(), job->m_pAutorunEntry);
  EXPECT_EQ(testsupport::ReadFile(job->m_szAutorunTempFile), text);
  CAutorunModel again;
  ASSERT_TRUE(job->ReadAutorun(again));
  EXPECT_EQ(BuildText(again), text);

  const std::string iso = BuildAndStream();
  if (getenv("AUTORUN_KEEP_ISO")) Capture({"cp", iso, getenv("AUTORUN_KEEP_ISO")});
  TESSARO_REQUIRE_TOOL("isoinfo");
  EXPECT_EQ(Capture({"isoinfo", "-i", iso, "-x", "/AUTORUN.INF;1"}), text);
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/Autorun.inf;1"}), text);
  EXPECT_TRUE(messages.Shown().empty());
}
