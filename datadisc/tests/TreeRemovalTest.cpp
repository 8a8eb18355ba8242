// Entries leave the tree one way, whoever takes them out (the editor's delete, a plug-in's removal, the
// generated AUTORUN.INF going, the HFS files going): the editor hears of them while they still stand.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FSysEditing.h"
#include "FSysEditor.h"
#include "FSysFixture.h"
#include "HfsCatalog.h"
#include "HostTreeCallbacks.h"
#include "TreeRemoval.h"
#include "hfsvol.h"

namespace {

// An editor that notes, for every entry it is told of, whether the entry was still in its folder then.
class NotedEditor : public IFSysEditor {
 public:
  CWnd* Window() override { return nullptr; }
  void TreeGoing() override { ++treeGoing; }
  void EntriesGoing(const std::vector<CFsEntry*>& entries) override {
    for (CFsEntry* e : entries) {
      bool standing = false;
      if (const CFsDirEntry* parent = e->GetParent())
        for (const CFsFileEntry* f : parent->GetFiles()) standing |= f == e;
      told.push_back(e->GetJolietName() + (standing ? "" : " (gone)"));
    }
  }
  void RebuildView() override {}
  void RefreshFileList() override {}
  void ContentsChanged() override {}
  void Activated(int) override {}
  void Deactivated() override {}
  CFsDirEntry* FolderAtPoint(int, int) override { return nullptr; }
  CFsDirEntry* CurrentFolder() const override { return nullptr; }
  void FolderAdded(CFsDirEntry*) override {}
  int OnTabulator() override { return 0; }
  bool IsPlacementMode() const override { return false; }
  void* JobMenu() override { return nullptr; }
  bool UpdateCommand(CCmdUI&) override { return false; }
  void AddContextItem(void*, UINT) override {}
  bool ShowBootProperties() override { return false; }
  bool ShowFileSystemProperties() override { return false; }

  std::vector<CString> told;
  int treeGoing = 0;
};

class TreeRemovalTest : public FSysJobTest {
 protected:
  void SetUp() override {
    FSysJobTest::SetUp();
    job->m_pFrame = &editor;
  }
  void TearDown() override {
    job->m_pFrame = nullptr;
    FSysJobTest::TearDown();
  }
  CFsFileEntry* AddFile(const std::string& name) {
    EXPECT_TRUE(testsupport::WriteFile(base + "/" + name, "data"));
    FsFindData find;
    EXPECT_TRUE(FsFindDataFromPath(base + "/" + name, find));
    CFsDirEntry* root = job->GetRoot();
    root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    WORD status = 0;
    return static_cast<CFsFileEntry*>(
        root->AddFileFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr, nullptr));
  }
  CFsFileEntry* AddHfsFile(const char* name) {
    HfsCatalogInfo info;
    info.name[0] = char(std::strlen(name));
    std::memcpy(info.name + 1, name, std::strlen(name));
    info.parentId = kHfsRootFolderId;
    info.dataForkLength = 2;
    auto* file = new CFsFileEntry(info, job->GetRoot(), FSL_ISO | FSL_JOLIET);
    job->GetRoot()->AddFile(file, FALSE);
    return file;
  }
  bool RootHas(const CString& name) const {
    for (const CFsFileEntry* f : job->GetRoot()->GetFiles())
      if (f->GetJolietName() == name) return true;
    return false;
  }

  NotedEditor editor;
};

TEST_F(TreeRemovalTest, EveryWayOfRemovingTellsTheEditorWhileTheEntriesStand) {
  struct Way {
    const char* name;
    std::function<std::vector<CString>()> remove;  // the names that go
  };
  const std::vector<Way> ways = {
      {"delete",
       [&] {
         AddFile("keep.txt");
         DeleteEntries(*job, {AddFile("gone.txt")});
         return std::vector<CString>{"gone.txt"};
       }},
      {"plug-in removal",
       [&] {
         RemoveTreeEntryByNode(AddFile("plugged.txt")->GetIsoNode());
         return std::vector<CString>{"plugged.txt"};
       }},
      {"generated AUTORUN.INF",
       [&] {
         EXPECT_TRUE(job->EnsureAutorunTempFile());
         EXPECT_TRUE(testsupport::WriteFile(job->m_szAutorunTempFile, "[autorun]\r\n"));
         job->m_bAutorun = TRUE;
         EXPECT_TRUE(job->AddAutorunEntry());
         job->RemoveAutorunEntry(FALSE);
         EXPECT_EQ(job->m_pAutorunEntry, nullptr);
         return std::vector<CString>{"Autorun.inf"};
       }},
      {"HFS files",
       [&] {
         AddHfsFile("mac1");
         AddHfsFile("mac2");
         job->m_bHfsShared = TRUE;
         job->RemoveHfsFiles();
         return std::vector<CString>{"mac1", "mac2"};
       }},
  };
  for (const Way& way : ways) {
    editor.told.clear();
    const std::vector<CString> gone = way.remove();
    EXPECT_EQ(editor.told, gone) << way.name;
    for (const CString& name : gone) EXPECT_FALSE(RootHas(name)) << way.name << " " << name;
  }
  EXPECT_TRUE(RootHas("keep.txt"));
  EXPECT_EQ(editor.treeGoing, 0);  // the other rows stay where they are
}

TEST_F(TreeRemovalTest, AnEntryInsideAFolderThatGoesIsDeletedOnceAndTheRootStays) {
  ASSERT_EQ(mkdir((base + "/Sub").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/Sub/in.txt", "in"));
  AddFolder("Sub");
  CFsDirEntry* sub = job->GetRoot()->FindSubdir("Sub", TRUE);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->GetFiles().size(), 1u);
  CFsFileEntry* inner = sub->GetFiles().front();
  EXPECT_EQ(RemoveTreeEntries(*job, {inner, sub, job->GetRoot(), nullptr, sub}), 1);
  EXPECT_EQ(job->GetRoot()->FindSubdir("Sub", TRUE), nullptr);
  EXPECT_NE(job->GetRoot(), nullptr);
}

}  // namespace
