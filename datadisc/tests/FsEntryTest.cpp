/*
 * Checks the entries of the disc tree: files and folders that each carry an ISO node and a Joliet
 * node for the formatter. The cases cover where names are stored, what a disk source puts in the
 * nodes, and how linking, unlinking and deleting show up in the formatter's tree. Later ones check
 * that look-ups by name, including the exact name set a folder makes on demand, stay right while
 * entries are renamed, removed and deleted. ISO and Joliet names change separately, so many checks
 * ask for both.
 */
#include <cstring>
#include <string>
#include <vector>

#include "TreeFixture.h"

namespace {

TEST_F(TreeTest, NamesAreCutAndStoredInlineOrOnTheHeap) {
  CFsFileEntry* f = File(root, "a.txt");
  f->SetName(CString(70, 'j').c_str(), TRUE);
  EXPECT_EQ(f->GetJolietName(), CString(64, 'j'));
  f->SetName("ABCDEFGHIJKLMNOPQRST", FALSE);  // 20 characters at the MS-DOS level
  EXPECT_EQ(f->GetIsoName(), "ABCDEFGHIJKL");

  CFsFileEntry* g = File(root, "b.txt");
  g->ClearFlags(FSE_ISONAMEHEAP | FSE_JOLIETNAMEHEAP);
  // This level lets through names longer than the 12 characters seen above, which the storage
  // checks below need.
  GetAppSettings().m_isoNames = 2;
  // 13 ISO characters and 19 Joliet characters are the longest names kept inline; one more of
  // either moves that name to the heap.
  g->SetName(CString(13, 'I').c_str(), FALSE);
  g->SetName(CString(19, 'J').c_str(), TRUE);
  EXPECT_FALSE(g->TestFlags(FSE_ISONAMEHEAP | FSE_JOLIETNAMEHEAP));
  g->SetName(CString(14, 'I').c_str(), FALSE);
  g->SetName(CString(20, 'J').c_str(), TRUE);
  EXPECT_TRUE(g->TestFlags(FSE_ISONAMEHEAP));
  EXPECT_TRUE(g->TestFlags(FSE_JOLIETNAMEHEAP));
  g->SetName("X", FALSE);  // a shorter name stays in the heap block
  EXPECT_TRUE(g->TestFlags(FSE_ISONAMEHEAP));
  EXPECT_STREQ(g->GetIsoNameOem(), "X");
  // The formatter reads names through the node's pointer, so it has to follow the name wherever it
  // is stored.
  EXPECT_EQ(g->GetIsoNode()->name, static_cast<const void*>(g->GetIsoNameOem()));
  EXPECT_EQ(g->GetJolietNode()->name, static_cast<const void*>(g->GetJolietNameW()));
  // A name beyond any fixed buffer is bounded by the level.
  GetAppSettings().m_isoNames = 4;
  g->SetName(CString(1000, 'L').c_str(), FALSE);
  EXPECT_EQ(std::strlen(g->GetIsoNameOem()), 128u);
}

TEST_F(TreeTest, NodesFromDiskSources) {
  CFsFileEntry* f = File(root, "readme.txt", 5000000000ULL);
  EXPECT_EQ(f->GetJolietName(), "readme.txt");
  // The ISO name is the source name in upper case; the Joliet name keeps its case.
  EXPECT_EQ(f->GetIsoName(), "README.TXT");
  EXPECT_EQ(FteLength(f->GetIsoNode()), 5000000000ULL);
  EXPECT_EQ(f->GetSize64(), 5000000000ULL);
  // The file is in both trees, but its data is shared through the twin, so the size counts once.
  EXPECT_EQ(f->GetLinkedSize64(), 5000000000ULL);
  EXPECT_TRUE(f->GetJolietFlags() & FTE_JOLIET);
  EXPECT_EQ(f->GetJolietNode()->twin, f->GetIsoNode());
  EXPECT_TRUE(f->TestFlags(FSE_DISKSOURCE | FSE_ISOLINKED | FSE_JOLIETLINKED));
  EXPECT_FALSE(f->IsUnlinked());
  // 13:45:09 UTC with the local offset of 60 minutes: 14:45:09, GMT offset 4 quarter hours.
  const BYTE expected[7] = {102, 6, 30, 14, 45, 9, 4};
  EXPECT_EQ(std::memcmp(f->GetIsoNode()->date, expected, 7), 0);
  EXPECT_EQ(std::memcmp(f->GetJolietNode()->date, expected, 7), 0);
  FsDateTime d;
  ASSERT_TRUE(f->GetDate(d, TRUE));
  EXPECT_EQ(d.hour, 14);
  ASSERT_TRUE(f->GetSourceDate(d));
  EXPECT_EQ(d.hour, 14);
  EXPECT_EQ(d.day, 30);

  auto* hidden = new CFsFileEntry(Find(".profile", 1, FILE_ATTRIBUTE_HIDDEN), "/src", root, 3);
  root->AddFile(hidden, FALSE);
  EXPECT_TRUE(hidden->IsHidden(FALSE));
  EXPECT_TRUE(hidden->IsHidden(TRUE));
  // Hidden came from the source's attribute; the HIDDENSET flag marks a later explicit choice, as
  // the SetHidden call shows.
  EXPECT_FALSE(hidden->TestFlags(FSE_HIDDENSET));
  hidden->SetHidden(FALSE, TRUE);
  EXPECT_TRUE(hidden->TestFlags(FSE_HIDDENSET));

  const BYTE newDate[6] = {110, 1, 2, 3, 4, 5};
  // Setting the date by hand marks the tree it was set for and leaves the other unmarked.
  f->SetRawDate(newDate, FALSE);
  EXPECT_TRUE(f->TestFlags(FSE_ISODATESET));
  EXPECT_FALSE(f->TestFlags(FSE_JOLIETDATESET));
}

TEST_F(TreeTest, LinkingMirrorsPresenceInTheFormatter) {
  CFsDirEntry* d = Dir(root, "docs");
  CFsFileEntry* f = File(d, "a.txt", 10);
  // Each node hangs below the parent folder's node of its own tree, and for a top folder that is
  // the volume's root node.
  EXPECT_EQ(d->GetIsoNode()->parent, volume->isoRoot);
  EXPECT_EQ(f->GetIsoNode()->parent, d->GetIsoNode());
  EXPECT_EQ(f->GetJolietNode()->parent, d->GetJolietNode());

  // Unlinking only the ISO node leaves the Joliet node linked on its own.
  f->Unlink(FSU_ISO);
  EXPECT_FALSE(f->TestFlags(FSE_ISOLINKED));
  EXPECT_TRUE(f->TestFlags(FSE_JOLIETLINKED));
  EXPECT_EQ(f->GetJolietNode()->twin, nullptr);
  // Without the ISO node there is nothing to share, so the Joliet node must stop being a twin and
  // stand for the data itself.
  EXPECT_FALSE(f->GetJolietFlags() & FTE_TWIN);
  EXPECT_EQ(f->GetJolietNode()->parent, d->GetJolietNode());
  EXPECT_FALSE(f->IsUnlinked());
  EXPECT_EQ(f->GetLinkedSize64(), 10u);
  // Linking the ISO node again shares the data again.
  ASSERT_TRUE(f->Link(FSL_ISO));
  EXPECT_EQ(f->GetJolietNode()->twin, f->GetIsoNode());

  // A file in the Joliet tree only: no twin; removing the exclusion and linking shares again.
  CFsFileEntry* j = File(d, "b.txt", 1, FSL_JOLIET);
  EXPECT_TRUE(j->TestFlags(FSE_NOISO));
  EXPECT_EQ(j->GetJolietNode()->twin, nullptr);
  EXPECT_EQ(j->GetIsoNode()->parent, nullptr);
  // The exclusion flag is cleared before linking, so that the ISO tree is open to the file again.
  j->ClearFlags(FSE_NOISO);
  // The Joliet node was linked already; asking for both trees turns it into a twin of the new ISO
  // node.
  ASSERT_TRUE(j->Link(FSL_ISO | FSL_JOLIET));
  EXPECT_EQ(j->GetJolietNode()->twin, j->GetIsoNode());
  EXPECT_EQ(j->GetIsoNode()->parent, d->GetIsoNode());

  // A subfolder of a folder left out of the ISO tree inherits the exclusion.
  CFsDirEntry* jo = Dir(root, "jonly", FSL_JOLIET);
  EXPECT_FALSE(jo->TestFlags(FSE_ISOLINKED));
  jo->SetFlags(FSE_NOISO);
  CFsDirEntry* sub = Dir(jo, "sub");
  EXPECT_TRUE(sub->TestFlags(FSE_NOISO));
  EXPECT_FALSE(sub->TestFlags(FSE_ISOLINKED));
  EXPECT_TRUE(sub->TestFlags(FSE_JOLIETLINKED));

  // Removing a folder unlinks its whole subtree first.
  d->Detach();
  EXPECT_TRUE(d->IsUnlinked());
  // The file is still in the detached folder, but its nodes have left the formatter along with the
  // folder's.
  EXPECT_TRUE(f->IsUnlinked());
  EXPECT_EQ(f->GetIsoNode()->parent, nullptr);
  EXPECT_EQ(root->FindSubdir("docs", TRUE), nullptr);
  delete d;
  // This folder goes without a Detach call, so the check below also covers deleting one that is
  // still linked.
  delete jo;
  EXPECT_EQ(Placed(), 0);
}

TEST_F(TreeTest, ANameChangeReachesTheFormatter) {
  CFsFileEntry* f = File(root, "a.txt");
  GetAppSettings().m_isoNames = 2;
  // At 22 characters the name no longer fits inline, so the node must point to the new storage by
  // the time the layout runs.
  f->SetName("A_MUCH_LONGER_NAME.TXT", FALSE);
  EXPECT_EQ(IsoFmtLayout(), 0);
  EXPECT_STREQ(static_cast<const char*>(f->GetIsoNode()->name), "A_MUCH_LONGER_NAME.TXT");
}

TEST_F(TreeTest, PlugInFoldersTakePlugInFilesOnly) {
  CFsDirEntry* ext = Dir(root, "ext");
  ext->SetFlags(FSE_EXTERNAL);
  CFsDirEntry* sub = Dir(ext, "sub");
  EXPECT_EQ(ext->GetFirstSubdir(), sub);
  auto* plain = new CFsFileEntry(Find("x.txt"), "/src", ext, 3);
  // A refused file stays with the caller, who deletes it.
  EXPECT_FALSE(ext->AddFile(plain, FALSE));
  delete plain;
}

TEST_F(TreeTest, AttributeTextsAndSlowSources) {
  // Replaces the check for slow sources, so that /cdrom counts as one without a real drive.
  SetFsSlowSourceTest([](const CString& folder) { return folder == "/cdrom" ? TRUE : FALSE; });
  auto* slow = new CFsFileEntry(Find("s.bin", 1), "/cdrom", root, 3);
  root->AddFile(slow, FALSE);
  EXPECT_EQ(slow->GetAttributeText(FALSE), "C");
  CFsDirEntry* d = new CFsDirEntry(Find("d", 0, FILE_ATTRIBUTE_DIRECTORY), "/cdrom", root, 3);
  // The folder comes from the same slow source but shows the letter for a folder alone.
  EXPECT_EQ(d->GetAttributeText(TRUE), "D");
  CFsFileEntry* prev = File(root, "p.txt");
  // Sets the bits straight on the node, as an entry of an earlier session would have them.
  prev->GetIsoNode()->flags |= FTE_FIXED | FTE_HIDDEN;
  EXPECT_EQ(prev->GetAttributeText(FALSE), "HP");
  // Fixed data is on the disc already, so there is nothing to write for it.
  EXPECT_FALSE(prev->HasDataToWrite());
  EXPECT_TRUE(slow->HasDataToWrite());
  EXPECT_EQ(slow->GetOriginText(), "/cdrom");
  EXPECT_EQ(slow->GetSourcePath(), "/cdrom/s.bin");
  // For an external entry the origin text no longer names the source folder.
  slow->SetFlags(FSE_EXTERNAL);
  EXPECT_EQ(slow->GetOriginText(), "External");
}

TEST_F(TreeTest, PathsAndLookups) {
  CFsDirEntry* a = Dir(root, "Alpha");
  CFsDirEntry* b = Dir(a, "beta");
  CFsFileEntry* f = File(b, "file.txt");
  CString path;
  root->GetIsoPath(path);
  // The root adds nothing to a path, so paths start with the first folder below it.
  EXPECT_EQ(path, "");
  a->GetIsoPath(path);
  EXPECT_EQ(path, "ALPHA");
  f->GetIsoPath(path);
  EXPECT_EQ(path, "ALPHA\\BETA\\FILE.TXT");
  f->GetJolietPath(path);
  EXPECT_EQ(path, "Alpha\\beta\\file.txt");
  f->GetJolietPathFrom(path, a);
  EXPECT_EQ(path, "Alpha\\beta\\file.txt");
  // The starting folder is part of the result, and a folder taken from itself gives its own name.
  f->GetIsoPathFrom(path, b);
  EXPECT_EQ(path, "BETA\\FILE.TXT");
  b->GetJolietPathFrom(path, b);
  EXPECT_EQ(path, "beta");

  EXPECT_EQ(root->FindSubdir("alpha", TRUE), a);
  EXPECT_EQ(root->FindSubdir("ALPHA", FALSE), a);
  EXPECT_EQ(root->FindFolderByPath("ALPHA\\BETA", FALSE), b);
  // An empty path stands for the folder the search starts from.
  EXPECT_EQ(root->FindFolderByPath("", FALSE), root);
  EXPECT_EQ(root->FindFolderByPath("alpha\\gamma", TRUE), nullptr);
  EXPECT_EQ(root->FindFileByPath("Alpha\\Beta\\FILE.txt", TRUE), f);
  EXPECT_TRUE(b->IsWithin(a));
  EXPECT_FALSE(a->IsWithin(b));
  EXPECT_EQ(b->GetDepth(), 2);
  // Direct subfolders alone are counted: beta lies inside Alpha and doesn't add to the number.
  EXPECT_EQ(root->CountLinkedSubdirs(FALSE), 1);
}

TEST_F(TreeTest, FindFileByVersion) {
  CFsFileEntry* v1 = File(root, "same.txt");
  CFsFileEntry* v2 = File(root, "same.txt");
  v1->SetIsoVersion(1);
  v2->SetIsoVersion(2);
  EXPECT_EQ(root->FindFile("SAME.TXT", FALSE, 2, FALSE), v2);
  // TRUE as the last argument passes over the first match. Only v2 has version 2, so nothing is
  // left; with -1 any version fits, and the second match is v2.
  EXPECT_EQ(root->FindFile("SAME.TXT", FALSE, 2, TRUE), nullptr);
  EXPECT_EQ(root->FindFile("same.txt", FALSE, -1, FALSE), v1);
  EXPECT_EQ(root->FindFile("same.txt", FALSE, -1, TRUE), v2);
  EXPECT_EQ(root->FindFileExcept("same.txt", TRUE, v1), v2);
  // Removing the file under the cursor keeps the iteration going.
  CFsFileEntry* it = nullptr;
  ASSERT_TRUE(root->GetFirstFile(it, FALSE));
  EXPECT_EQ(it, v1);
  root->RemoveFile(v2);
  EXPECT_TRUE(v2->IsUnlinked());
  // The cursor stands on v1, and with v2 out of the list nothing follows it.
  EXPECT_FALSE(root->GetNextFile(it, FALSE));
  delete v2;
}

TEST_F(TreeTest, PlacementAndPriorityMarkTheJobChanged) {
  int changes = 0;
  SetFsTreeChangedHandler([&] { ++changes; });
  CFsFileEntry* f = File(root, "a.txt");
  EXPECT_EQ(f->GetPriority(), kDefaultPriority);
  f->SetPriority(5000);
  // Neither adding the file nor this priority counts as a change; the handler is first called for
  // the next value.
  EXPECT_EQ(changes, 0);
  f->SetPriority(10000);
  EXPECT_EQ(changes, 1);
  f->SetPlacementIndex(3, FALSE);
  EXPECT_EQ(changes, 2);
  // Set with FALSE and read with TRUE: a file linked in both trees has one placement, as its data
  // is shared.
  EXPECT_EQ(f->GetPlacementIndex(TRUE), 3);
  f->Unlink(FSU_ISO | FSU_JOLIET);
  // With neither node linked the file has no place left to report.
  EXPECT_EQ(f->GetPlacementIndex(FALSE), -1);
}

}  // namespace

namespace {

TEST_F(TreeTest, LookupsFollowRenamesAndRemovals) {
  CFsDirEntry* d = Dir(root, "first");
  CFsFileEntry* f = File(root, "one.txt");
  f->SetName("two.txt", TRUE);
  d->SetName("second", TRUE);
  // Only the Joliet name changed, so the old name must be gone from Joliet look-ups and stay in
  // ISO ones.
  EXPECT_EQ(root->FindFileExcept("ONE.TXT", TRUE, nullptr), nullptr);
  EXPECT_EQ(root->FindFileExcept("TWO.TXT", TRUE, nullptr), f);
  EXPECT_EQ(root->FindFileExcept("one.txt", FALSE, nullptr), f);  // the ISO name is still the old one
  EXPECT_EQ(root->FindSubdir("first", TRUE), nullptr);
  EXPECT_EQ(root->FindSubdir("SECOND", TRUE), d);
  root->RemoveFile(f);
  EXPECT_EQ(root->FindFileExcept("two.txt", TRUE, nullptr), nullptr);
  // The same object goes back in; removing it had taken it out of the list without deleting it.
  root->AddFile(f, TRUE);
  EXPECT_EQ(root->FindFileExcept("two.txt", TRUE, nullptr), f);
  d->Detach();
  EXPECT_EQ(root->FindSubdir("second", TRUE), nullptr);
  delete d;
  // Deletes the file object too, so from here on f must not be used and the check goes by name.
  root->DeleteFiles();
  EXPECT_EQ(root->FindFile("two.txt", TRUE, -1, FALSE), nullptr);
}

// The exact set of a folder's names, once made, follows every change the look-ups above follow.
TEST_F(TreeTest, ExactNameSetFollowsTheFolder) {
  CFsDirEntry* d = Dir(root, "first");
  CFsFileEntry* f = File(root, "one.txt");
  // The except entry is left out of the question, which lets a caller ask whether a name is taken
  // by anyone else.
  const auto holds = [&](const char* name, BOOL joliet, const CFsEntry* except = nullptr) {
    return root->HoldsNameExcept(FsTreeName(name, joliet), except) != FALSE;
  };
  EXPECT_TRUE(holds("ONE.TXT", FALSE));  // made here
  EXPECT_TRUE(holds("One.Txt", TRUE));
  EXPECT_FALSE(holds("one.txt", TRUE, f));
  EXPECT_TRUE(holds("FIRST", FALSE));
  EXPECT_FALSE(holds("FIRST", FALSE, d));
  // One file and one folder: both kinds are counted, and both are found by name in the same set.
  EXPECT_EQ(root->CountNamedEntries(), 2u);
  f->SetName("two.txt", TRUE);
  d->SetName("SECOND", FALSE);
  EXPECT_FALSE(holds("one.txt", TRUE));
  EXPECT_TRUE(holds("TWO.TXT", TRUE));
  EXPECT_TRUE(holds("one.txt", FALSE));  // the ISO name is still the old one
  EXPECT_FALSE(holds("FIRST", FALSE));
  EXPECT_TRUE(holds("second", FALSE));
  // A second holder of the same Joliet name: the set has to track holders, not just names, or
  // removing one would lose the other.
  CFsFileEntry* twin = File(root, "two.txt");
  EXPECT_TRUE(holds("two.txt", TRUE, f));  // the other one holds it
  root->RemoveFile(twin);
  delete twin;
  EXPECT_FALSE(holds("two.txt", TRUE, f));
  d->Detach();
  delete d;
  EXPECT_FALSE(holds("second", FALSE));
  // The file f is the one entry left.
  EXPECT_EQ(root->CountNamedEntries(), 1u);
  root->DeleteFiles();
  EXPECT_FALSE(holds("one.txt", FALSE));
  EXPECT_EQ(root->CountNamedEntries(), 0u);
  // The emptied set must take in new entries again.
  File(root, "three.txt");
  EXPECT_TRUE(holds("THREE.TXT", FALSE));
}

// In a folder of many names the entries of a name come from the exact set: the same entries, files or folders
// as asked, in list order where two share a name without regard to case, and renames and removals followed.
TEST_F(TreeTest, EntriesOfANameInALongFolder) {
  // With over 300 entries the folder is long enough to be answered from the set instead of the
  // list.
  for (int i = 0; i < 200; ++i) File(root, ("f" + std::to_string(i) + ".txt").c_str());
  for (int i = 0; i < 100; ++i) Dir(root, ("d" + std::to_string(i)).c_str());
  CFsFileEntry* lower = File(root, "a.txt");
  CFsFileEntry* upper = File(root, "A.TXT");
  CFsFileEntry* sameFile = File(root, "same");
  CFsDirEntry* sameFolder = Dir(root, "same");
  const auto named = [&](const char* name, BOOL joliet, BOOL folders) {
    std::vector<CFsEntry*> out;
    root->EntriesNamed(FsTreeName(name, joliet), folders, out);
    return out;
  };
  using Entries = std::vector<CFsEntry*>;
  EXPECT_EQ(named("a.txt", TRUE, FALSE), (Entries{lower, upper}));
  // The two files differ in the case of their Joliet names alone, and their ISO names are equal,
  // so both trees give both files.
  EXPECT_EQ(named("A.txt", FALSE, FALSE), (Entries{lower, upper}));
  // The expected entry comes from another look-up, so two ways of finding a name are held against
  // each other.
  EXPECT_EQ(named("F150.TXT", TRUE, FALSE), (Entries{root->FindFileExcept("f150.txt", TRUE, nullptr)}));
  EXPECT_EQ(named("same", TRUE, FALSE), (Entries{sameFile}));
  EXPECT_EQ(named("SAME", FALSE, TRUE), (Entries{sameFolder}));
  EXPECT_EQ(named("D42", TRUE, TRUE), (Entries{root->FindSubdir("d42", TRUE)}));
  // The name exists but belongs to a folder, and files were asked for.
  EXPECT_EQ(named("d42", TRUE, FALSE), Entries{});
  EXPECT_EQ(named("nothing.txt", TRUE, FALSE), Entries{});

  upper->SetName("b.txt", TRUE);
  EXPECT_EQ(named("a.txt", TRUE, FALSE), (Entries{lower}));
  EXPECT_EQ(named("B.TXT", TRUE, FALSE), (Entries{upper}));
  EXPECT_EQ(named("a.txt", FALSE, FALSE), (Entries{lower, upper}));  // the ISO names stay
  root->RemoveFile(lower);
  delete lower;
  // The set must have dropped its pointer to the deleted file; the other holder of the ISO name
  // remains.
  EXPECT_EQ(named("a.txt", FALSE, FALSE), (Entries{upper}));
  sameFolder->Detach();
  delete sameFolder;
  EXPECT_EQ(named("same", TRUE, TRUE), Entries{});
  // The file of the same name is unaffected by the folder's removal.
  EXPECT_EQ(named("same", TRUE, FALSE), (Entries{sameFile}));
}

}  // namespace
