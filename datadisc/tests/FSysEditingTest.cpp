// The editing operations under the file-system editor, without windows.
#include <gtest/gtest.h>

#include "AddSources.h"
#include "EntryIdentity.h"
#include "NameProposal.h"
#include "FSysEditing.h"
#include "FSysFixture.h"
#include "FsEntry.h"
#include "NameRules.h"

namespace {

class FSysEditingTest : public FSysJobTest {
 protected:
  CFsFileEntry* File(CFsDirEntry* parent, const char* name, ULONGLONG size = 0) {
    FsFindData d;
    d.longName = name;
    d.size = size;
    d.attributes = FILE_ATTRIBUTE_ARCHIVE;
    d.lastWrite = FileTimeFromUnix(1025444709);
    auto* f = new CFsFileEntry(d, "/src", parent, 3);
    parent->AddFile(f, FALSE);
    return f;
  }
  CFsDirEntry* Dir(CFsDirEntry* parent, const char* iso, const char* joliet) {
    return new CFsDirEntry(parent, iso, joliet);
  }
  CFsDirEntry* Root() { return job->GetRoot(); }
};

TEST_F(FSysEditingTest, NewFolderNamesCountOnFromTheIsoLoop) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> taken;  // ISO, Joliet names of existing folders
    const char* iso;
    const char* joliet;
  } cases[] = {
      {{}, "FOLDER", "New Folder"},
      {{{"FOLDER", "New Folder"}}, "FOLDE1", "New Folder 1"},
      {{{"OTHER", "New Folder"}}, "FOLDER", "New Folder 0"},
      {{{"FOLDER", "x1"}, {"FOLDE1", "x2"}, {"FOLDE2", "x3"}, {"FOLDE3", "x4"}, {"FOLDE4", "x5"}, {"FOLDE5", "x6"},
        {"FOLDE6", "x7"}, {"FOLDE7", "x8"}, {"FOLDE8", "x9"}, {"FOLDE9", "x10"}},
       "FOLD10", "New Folder"},
  };
  for (const Case& c : cases) {
    CFsDirEntry* parent = Dir(Root(), "P", "P");
    for (auto [iso, joliet] : c.taken) Dir(parent, iso, joliet);
    CString iso, joliet;
    MakeNewFolderNames(parent, iso, joliet);
    EXPECT_EQ(iso, c.iso);
    EXPECT_EQ(joliet, c.joliet);
    delete parent;
  }
  // A file of the name counts as well.
  File(Root(), "New Folder");
  CFsDirEntry* made = AddNewFolder(Root());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetIsoName(), "FOLDER");
  EXPECT_EQ(made->GetJolietName(), "New Folder 0");
  EXPECT_TRUE(made->TestFlags(FSE_ISOLINKED) && made->TestFlags(FSE_JOLIETLINKED));
}

TEST_F(FSysEditingTest, RenameTakesTheConformingIsoNameAndRefusesBadJolietNames) {
  CFsFileEntry* f = File(Root(), "a.txt");
  EXPECT_TRUE(RenameFromEdit(f, "my notes.txt"));
  EXPECT_EQ(f->GetJolietName(), "my notes.txt");
  CString expected;
  CheckIsoName("my notes.txt", &expected, FALSE);
  EXPECT_EQ(f->GetIsoName(), OemToAnsi(expected.c_str()));
  EXPECT_FALSE(RenameFromEdit(f, ""));
  // A Joliet name with a character the level forbids: the conflict prompt refuses it (no handler: discard).
  WORD seen = 0;
  SetConflictPromptHandler([&](CString&, WORD status, BOOL, CFsEntry*, BOOL, int*, int) {
    seen = status;
    return int(CONFLICT_DISCARD);
  });
  EXPECT_FALSE(RenameFromEdit(f, "bad*name.txt"));
  SetConflictPromptHandler(nullptr);
  EXPECT_EQ(seen, FSAS_NAME);
  EXPECT_EQ(f->GetJolietName(), "my notes.txt");
  // Locked entries keep their names.
  CFsFileEntry* generated = File(Root(), "gen.txt");
  generated->SetFlags(FSE_GENERATED);
  EXPECT_FALSE(RenameFromEdit(generated, "other.txt"));
}

// A Joliet name changed at adding only because Joliet tells two names apart by letters alone leaves the entry
// its own name for Rock Ridge; a name the user gives later is its name there too.
TEST_F(FSysEditingTest, JolietNameOfAClashLeavesTheWholeNameUntilTheUserRenames) {
  ASSERT_EQ(Capture({"mkdir", "-p", base + "/src"}), "");
  for (const char* name : {"Readme.txt", "README.TXT"}) ASSERT_TRUE(testsupport::WriteFile(base + "/src/" + name, "x"));
  SetConflictPromptHandler([](CString& name, WORD, BOOL joliet, CFsEntry*, BOOL isFolder, int*, int) {
    name = UniqueProposal(CurrentConflictPlace().folder, name, joliet, isFolder);
    return int(CONFLICT_CHANGE);
  });
  CFsEntry* added[2] = {};
  int i = 0;
  for (const char* name : {"Readme.txt", "README.TXT"}) {
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(base + "/src/" + name, find));
    Root()->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    added[i++] = Root()->AddFromSource(&find, (base + "/src").c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr,
                                       nullptr, nullptr, FALSE, nullptr);
  }
  SetConflictPromptHandler(nullptr);
  ASSERT_TRUE(added[0] && added[1] && added[0] != added[1]);
  EXPECT_EQ(added[1]->GetJolietName(), "README 1.TXT");
  EXPECT_EQ(OwnWholeName(*added[0]), "Readme.txt");
  EXPECT_EQ(OwnWholeName(*added[1]), "README.TXT");
  EXPECT_TRUE(RenameFromEdit(added[1], "notes.txt"));
  EXPECT_EQ(OwnWholeName(*added[1]), "notes.txt");
}

TEST_F(FSysEditingTest, VolumeLabels) {
  GetAppSettings().m_isoNames = 1;
  EXPECT_EQ(MakeIsoVolumeLabel("my disc: one"), "MY_DISC__ONE");
  EXPECT_EQ(MakeJolietVolumeLabel("my disc: one", FALSE, 1), "my disc_ one");
  EXPECT_EQ(MakeJolietVolumeLabel("a:b\\c?d*e/f;g<h>i|j\"k-and more", FALSE, 1), "a_b_c_d_e_f_g_h_");
  // Spanning keeps room for "_<disc>": 15 minus the digits of the disc count.
  EXPECT_EQ(MakeJolietVolumeLabel("0123456789abcdefgh", TRUE, 12), "0123456789abc");
  EXPECT_EQ(MakeJolietVolumeLabel("ÄÖÜäöüßéèêëïîôû", FALSE, 1), "ÄÖÜäöüßéèêëïîôû");
  EXPECT_EQ(MakeIsoVolumeLabel(std::string(40, 'x').c_str()), std::string(32, 'X'));
  EXPECT_FALSE(ApplyVolumeLabel(*job, ""));
  ASSERT_TRUE(ApplyVolumeLabel(*job, "Backup 2026"));
  EXPECT_STREQ(GetIsoVolumeLabel(FALSE), "BACKUP_2026");
  EXPECT_STREQ(GetIsoVolumeLabel(TRUE), "Backup 2026");
}

// A locked entry anywhere in a selection stays: the job and plug-ins keep pointers to such entries.
TEST_F(FSysEditingTest, DeleteSkipsLockedEntriesAndSwitchesAutorunOff) {
  CFsFileEntry* a = File(Root(), "a.txt");
  CFsFileEntry* layerlap = File(Root(), "LAYERLAP.EXE");
  layerlap->SetFlags(FSE_GENERATED);
  CFsFileEntry* plugin = File(Root(), "plugin.dat");
  plugin->SetFlags(FSE_EXTERNAL);
  CFsFileEntry* autorun = File(Root(), "AUTORUN.INF");
  job->m_pAutorunEntry = autorun;
  job->m_bAutorun = TRUE;
  CFsDirEntry* folder = Dir(Root(), "SUB", "Sub");
  CFsFileEntry* inside = File(folder, "inside.txt");
  EXPECT_EQ(DeleteEntries(*job, {a, layerlap, folder, inside, plugin, autorun, Root()}), 3);
  EXPECT_EQ(Root()->GetFiles().size(), 2u);
  EXPECT_EQ(Root()->GetFiles().front(), layerlap);
  EXPECT_EQ(Root()->GetFiles().back(), plugin);
  EXPECT_EQ(Root()->GetFirstSubdir(), nullptr);
  EXPECT_EQ(job->m_pAutorunEntry, nullptr);
  EXPECT_FALSE(job->m_bAutorun);
}

// A move deletes only the originals whose copies went in: a clash answered with Discard keeps its source.
TEST_F(FSysEditingTest, MoveKeepsOriginalsThatWereNotAdded) {
  CFsDirEntry* from = Dir(Root(), "FROM", "From");
  CFsDirEntry* to = Dir(Root(), "TO", "To");
  CFsFileEntry* a = File(from, "a.txt", 10);
  File(from, "b.txt", 20);
  CFsFileEntry* locked = File(from, "c.txt", 30);
  locked->SetFlags(FSE_EXTERNAL);
  File(to, "a.txt", 99);
  SetConflictPromptHandler([](CString&, WORD, BOOL, CFsEntry*, BOOL, int*, int) { return int(CONFLICT_DISCARD); });
  std::vector<CFsEntry*> entries(from->GetFiles().begin(), from->GetFiles().end());
  EXPECT_EQ(CopyOrMoveEntries(*job, entries, to, TRUE), 1);
  SetConflictPromptHandler(nullptr);
  ASSERT_EQ(from->GetFiles().size(), 2u);
  EXPECT_EQ(from->GetFiles().front(), a);
  EXPECT_EQ(from->GetFiles().back(), locked);
  EXPECT_NE(to->FindFileExcept("b.txt", TRUE, nullptr), nullptr);
  // Never into the dragged folder itself, below it, or onto its own parent.
  CFsDirEntry* below = Dir(from, "BELOW", "Below");
  EXPECT_EQ(CopyOrMoveEntries(*job, {from}, below, TRUE), 0);
  EXPECT_EQ(CopyOrMoveEntries(*job, {from}, from, TRUE), 0);
  EXPECT_EQ(CopyOrMoveEntries(*job, {below}, from, FALSE), 0);
  EXPECT_EQ(CopyOrMoveEntries(*job, {from}, to, FALSE), 1);
  ASSERT_NE(to->FindSubdir("From", TRUE), nullptr);
  EXPECT_NE(to->FindSubdir("From", TRUE)->FindSubdir("Below", TRUE), nullptr);
}

TEST_F(FSysEditingTest, CopyBufferPastesClonesAndSurvivesTheOriginals) {
  CFsDirEntry* folder = Dir(Root(), "DOCS", "Docs");
  File(folder, "x.txt", 5);
  CFsFileEntry* loose = File(Root(), "y.txt", 6);
  CFsFileEntry* locked = File(Root(), "z.txt", 7);
  locked->SetFlags(FSE_GENERATED);
  EXPECT_FALSE(CopyEntries(*job, {locked}));
  EXPECT_EQ(job->m_ppCopyBuffer, nullptr);
  ASSERT_TRUE(CopyEntries(*job, {folder, loose, locked}));
  DeleteEntries(*job, {folder, loose});
  CFsDirEntry* target = Dir(Root(), "T", "T");
  EXPECT_EQ(PasteEntries(*job, target), 2);
  EXPECT_EQ(PasteEntries(*job, Root()), 2);  // the buffer stays
  ASSERT_NE(Root()->FindSubdir("Docs", TRUE), nullptr);
  EXPECT_NE(Root()->FindSubdir("Docs", TRUE)->FindFileExcept("x.txt", TRUE, nullptr), nullptr);
  EXPECT_NE(target->FindFileExcept("y.txt", TRUE, nullptr), nullptr);
  EXPECT_EQ(target->FindFileExcept("z.txt", TRUE, nullptr), nullptr);
}

// The sort puts the higher priority first, then the lower placement index, with "none" (-1) last in both;
// the comparison is a strict order, so equal keys keep their order.
TEST_F(FSysEditingTest, RestorePlacementOrderSortsByPriorityThenIndex) {
  std::vector<CFsFileEntry*> files;
  for (const char* n : {"f0", "f1", "f2", "f3", "f4", "f5"}) files.push_back(File(Root(), n, 4096));
  ASSERT_EQ(job->ComputeLayout(), 0);
  job->m_bPlacementChanged = TRUE;
  files[0]->SetPriority(0);
  files[1]->SetPriority(10000);
  files[2]->SetPriority(-1);
  files[3]->SetPriority(10000);
  files[4]->SetPriority(-1);
  files[3]->SetPlacementIndex(1, FALSE);
  files[1]->SetPlacementIndex(-1, FALSE);
  job->RestorePlacementOrder();
  std::vector<CString> order;
  for (FileTreeEntry* n = GetFSysVolume()->firstPlaced; n; n = n->next)
    if (n->owner && !(n->flags & FTE_JOLIET) && !static_cast<CFsEntry*>(n->owner)->IsDirectory())
      order.push_back(static_cast<CFsEntry*>(n->owner)->GetJolietName());
  EXPECT_EQ(order, (std::vector<CString>{"f3", "f1", "f5", "f0", "f2", "f4"}));
  // Placement entries of one level in data order; moving one before another and back to the end.
  EXPECT_EQ(PlacementEntries(10000), (std::vector<CFsEntry*>{files[3], files[1]}));
  // The Joliet node sharing a file's data moves with it, so the file keeps its new place.
  MovePlacementEntries(*job, {files[1]}, files[3], FALSE);
  EXPECT_EQ(PlacementEntries(10000), (std::vector<CFsEntry*>{files[1], files[3]}));
  MovePlacementEntries(*job, {files[1]}, files[3], TRUE);
  EXPECT_EQ(PlacementEntries(10000), (std::vector<CFsEntry*>{files[3], files[1]}));
  files[2]->SetFlags(FSE_EXTERNAL);
  EXPECT_EQ(PlacementEntries(-1), (std::vector<CFsEntry*>{files[4]}));
}

}  // namespace
