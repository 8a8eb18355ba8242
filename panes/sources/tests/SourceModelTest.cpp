// The source item model: references, locking, folders and files on disk, the desktop and "Computer",
// sorting and the payloads of drags.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DriveTypes.h"
#include "MountTable.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "SrcDiscItems.h"
#include "SrcFileItems.h"
#include "TestEnv.h"

namespace {

namespace fs = std::filesystem;
using testsupport::MakeTempDir;
using testsupport::WriteFile;

// A container whose rows are made by the test.
class TestContainer : public CSrcContainer {
 public:
  TestContainer() : CSrcContainer(SRC_FOLDER, nullptr) {}
  const char* GetName(CString& out) override { return (out = "test").c_str(); }
  BOOL GetTypeName(CString& out) override { return out.clear(), FALSE; }
  LONGLONG GetSize() override { return -1; }
  // Both fill methods report success without adding anything, so a container holds exactly the
  // rows that a test appends.
  BOOL FillChildren(BOOL) override { return TRUE; }
  BOOL FillItems() override { return TRUE; }
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }
  BOOL CanHaveChildren() override { return FALSE; }
};

// The fifth argument grows with the number, so track 3 gets 3000. The parent is only passed to the
// item here; the row joins the container's list when the test calls AppendItem.
CSrcItem* Track(CSrcContainer* parent, int number) {
  return new CSrcTrackItem(0, 1, 0, number, DWORD(number) * 1000, 0, parent);
}

// Copies the texts out, so a result stays as it was when the rows are sorted again or released.
std::vector<std::string> Names(const std::vector<CSrcItem*>& rows) {
  std::vector<std::string> out;
  for (CSrcItem* r : rows) out.push_back(r->GetNameText());
  return out;
}

TEST(SourceModel, ReferencesAndLocking) {
  auto* box = new TestContainer;
  // A marker that is neither null nor a real item: even a null written by GetFirstItem for the
  // empty container would show. It is only compared, not dereferenced.
  CSrcItem* out = reinterpret_cast<CSrcItem*>(0x1);
  EXPECT_FALSE(box->GetFirstItem(&out));
  EXPECT_EQ(out, reinterpret_cast<CSrcItem*>(0x1));  // untouched

  CSrcItem* kept = Track(box, 1);
  // The container takes over the reference the row was created with. With the extra one taken
  // below, track 1 stands at two and survives the clear with one; track 2 has only the container's
  // reference and goes with it.
  box->AppendItem(kept);
  box->AppendItem(Track(box, 2));
  kept->AddRef(TRUE);  // the browser's reference

  box->Lock(TRUE);
  box->ClearItems(FALSE);
  EXPECT_EQ(box->Items().size(), 2u);  // locked: the clear waits
  EXPECT_FALSE(box->Lock(FALSE));      // the last unlock runs it
  EXPECT_TRUE(box->Items().empty());
  EXPECT_EQ(kept->RefCount(), 1);
  // The row outlives the container, which is released first below, so its parent pointer has to be
  // null by then.
  EXPECT_EQ(kept->GetParent(), nullptr);  // the container let go of it
  EXPECT_FALSE(box->Lock(FALSE));         // unlocking an unlocked container keeps the count at 0
  box->AddRef(FALSE);
  kept->AddRef(FALSE);  // now it goes (the leak checker sees any loss)

  // A proxy row holds its container until the row goes.
  auto* child = new TestContainer;
  // The proxy takes a reference of its own, which makes two with the creator's. Once the test
  // gives its own back, the name can still be read through the proxy, and releasing the proxy lets
  // the container go too.
  auto* proxy = new CSrcProxyItem(child);
  EXPECT_EQ(child->RefCount(), 2);
  child->AddRef(FALSE);
  EXPECT_STREQ(proxy->GetNameText(), "test");
  proxy->AddRef(FALSE);
}

TEST(SourceModel, ColumnsKeysAndDisplay) {
  auto* box = new TestContainer;
  CSrcItem* track = Track(box, 3);
  box->AppendItem(track);
  const SrcColumn* set = nullptr;
  // Filled beforehand, so that an empty key afterwards shows that GetColumns wrote it.
  char key[kSrcKeySize] = "x";
  EXPECT_EQ(track->GetColumns(&set, key), 5);
  EXPECT_STREQ(key, "");  // track lists keep no widths
  EXPECT_EQ(set, g_colsTrackWide);
  SrcDispInfo info;
  // The track has five columns, 0 to 4, so 9 is out of range and must leave the caller's text
  // alone.
  info.subItem = 9;
  info.text = "unchanged";
  track->GetDispInfo(info);
  EXPECT_EQ(info.text, "unchanged");
  info.subItem = 0;
  track->GetDispInfo(info);
  EXPECT_EQ(info.text, "Track 03");

  PARTITION_RECORD record{0, 2, 0, 63, 1000, 0x0B, 1, {0, 0}};
  auto* partition = new CSrcPartitionItem(record, 0, box);
  // Unlike the track list, partition rows return a key for their widths. The buffer still holds
  // the empty text from the track call, so the name seen here comes from this call.
  EXPECT_EQ(partition->GetColumns(&set, key), 4);
  EXPECT_STREQ(key, "SrcItem03");
  info.subItem = 1;
  partition->GetDispInfo(info);
  EXPECT_EQ(info.text, "unknown");
  EXPECT_EQ(PartitionTypeName(0x07), "HPFS/NTFS");
  // This row was not appended to the box, so the test releases it itself; the track belongs to the
  // box and goes with it.
  partition->AddRef(FALSE);
  box->AddRef(FALSE);
}

TEST(SourceModel, TrackSortKeepsSessionsInStartOrder) {
  auto* box = new TestContainer;
  std::vector<CSrcItem*> rows;
  // The loop makes tracks 4, 3, 2, 1, which puts tracks 4 and 2 in session 2 and tracks 3 and 1 in
  // session 1. Sorted by column 1, session 1 comes first with 01 and 03, then session 2 with 02
  // and 04, so the expected order differs from plain track order.
  const int sessions[] = {2, 1, 2, 1};
  for (int i = 0; i < 4; ++i) {
    auto* t = new CSrcTrackItem(0, 1, 0, 4 - i, DWORD(4 - i) * 1000, 0, box);
    t->SetSession(sessions[i]);
    rows.push_back(t);
    box->AppendItem(t);
  }
  SortSourceRows(rows, CompareFunctionFor(rows[0]), 1);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"Track 01", "Track 03", "Track 02", "Track 04"}));
  // A row must compare equal to itself with the descending flag set as well, or the comparison
  // would not be a consistent order.
  EXPECT_EQ(CompareTrackItems(rows[0], rows[0], 0 | kSrcSortDescending), 0);
  box->AddRef(FALSE);
}

class SourceFolders : public ::testing::Test {
 protected:
  // The four files differ in size (4, 2, 5000 and 1 bytes) and mix upper and lower case, so
  // sorting by size and by name can be told apart. The folder x.lnk is named like a shortcut but
  // must still count as a folder.
  void SetUp() override {
    dir = MakeTempDir("src");
    ASSERT_TRUE(WriteFile(dir + "/a.txt", "1234"));
    ASSERT_TRUE(WriteFile(dir + "/B.txt", "12"));
    ASSERT_TRUE(WriteFile(dir + "/big.bin", std::string(5000, 'x')));
    ASSERT_TRUE(WriteFile(dir + "/what*?.mp3", "x"));
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/x.lnk").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(dir + "/sub/inner.wav", "x"));
  }
  std::string dir;
};

TEST_F(SourceFolders, FolderListsSubfoldersAndFiles) {
  auto* folder = new CSrcShellFolder(dir, nullptr);
  ASSERT_TRUE(folder->FillChildren(FALSE));
  std::vector<std::string> children;
  CString name;
  for (CSrcContainer* c : folder->Children()) children.push_back(c->GetName(name));
  // Directory entries come in no promised order, so the names are sorted before they are compared.
  std::sort(children.begin(), children.end());
  EXPECT_EQ(children, (std::vector<std::string>{"sub", "x.lnk"}));
  ASSERT_TRUE(folder->FillItems());
  std::vector<CSrcItem*> rows(folder->Items().begin(), folder->Items().end());
  ASSERT_EQ(rows.size(), 4u);

  // Proxies of the subfolders join the rows, as the browser shows them.
  for (CSrcContainer* c : folder->Children()) rows.push_back(new CSrcProxyItem(c));
  // The function comes from a file row, yet it also has to order the folder proxies in the same
  // list.
  const SrcCompareFn compare = CompareFunctionFor(rows[0]);
  ASSERT_EQ(compare, &CompareFileItems);
  SortSourceRows(rows, compare, 0);
  // Names compare without regard to case: in byte order "B.txt" would come before "a.txt". Folders
  // lead, and the descending sort below reverses the names within both groups but keeps the
  // folders in front.
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"sub", "x.lnk", "a.txt", "B.txt", "big.bin", "what*?.mp3"}));
  SortSourceRows(rows, compare, 0 | kSrcSortDescending);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"x.lnk", "sub", "what*?.mp3", "big.bin", "B.txt", "a.txt"}));
  SortSourceRows(rows, compare, 1);  // size ascending: the largest file first
  EXPECT_EQ(Names(rows)[2], "big.bin");
  EXPECT_EQ(CompareFileItems(rows[2], rows[3], 3), 0);  // "Attr" never orders rows

  SrcDispInfo info;
  info.subItem = 3;
  rows[2]->GetDispInfo(info);
  EXPECT_EQ(info.text, "A");
  info.subItem = 0;
  rows[0]->GetDispInfo(info);
  EXPECT_EQ(info.text, rows[0]->GetNameText());  // a folder row shows its own entry
  info.subItem = 2;
  rows[0]->GetDispInfo(info);
  EXPECT_FALSE(info.text.empty());

  // Dragging two file rows and a folder row makes one payload of the folder's files.
  CDragInfo drag;
  std::vector<CSrcItem*> chosen = {rows[0], rows[2], rows[5]};
  // Shared by all the AddToDrag calls, which advance it by one per row. It has to start at 0, and
  // the payload keeps the order of the calls, so entry 2 is the third chosen row.
  int index = 0;
  ASSERT_TRUE(chosen[0]->BeginDrag(&drag, int(chosen.size())));
  for (CSrcItem* r : chosen) EXPECT_TRUE(r->AddToDrag(&drag, &index)) << r->GetNameText();
  EXPECT_EQ(index, 3);
  EXPECT_EQ(drag.Kind(), DRAG_KIND_FILES);
  EXPECT_EQ(CString(drag.Origin()), dir);
  EXPECT_TRUE(drag.HasFolder());
  WIN32_FIND_DATA got;
  ASSERT_TRUE(drag.GetFile(got, 2));
  EXPECT_STREQ(got.cFileName, rows[5]->GetNameText());

  // Only the proxies were created by the test. The file rows are borrowed from the folder's list
  // and go when the folder is released.
  for (CSrcItem* r : rows)
    if (r->GetType() == SRC_PROXY) r->AddRef(FALSE);
  folder->AddRef(FALSE);
}

TEST_F(SourceFolders, DesktopHoldsComputerHomeAndDesktopFolders) {
  const std::string home = MakeTempDir("home");
  ASSERT_EQ(mkdir((home + "/Desktop").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(home + "/Desktop/Readme.LNK", "x"));
  ASSERT_TRUE(WriteFile(home + "/Desktop/Editor.desktop", "x"));
  ASSERT_TRUE(WriteFile(home + "/Desktop/notes.txt", "x"));
  ASSERT_EQ(mkdir((home + "/Desktop/x.lnk").c_str(), 0755), 0);
  // HOME and the mount table have to be in place before the desktop is built, because its
  // children, and those of "Computer", are read below without a fill call.
  testsupport::ScopedEnv env("HOME", home);
  const std::string mounts = MakeTempDir("mounts") + "/mountinfo";
  // Of these four mounts the proc entry must not become a drive, so the vfat folder is expected as
  // the second row and the network share as the third.
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "23 22 0:5 / /proc rw - proc proc rw\n"
                           "24 22 8:17 / " + dir + " rw - vfat /dev/sdb1 rw\n"
                           "25 22 0:40 / /mnt/share rw - nfs4 fileserver:/export/music rw\n";
  SetSourceMountTable(mounts);
  SetResourceLanguage("en");

  auto* desktop = new CSrcDesktop;
  CString name;
  std::vector<std::string> children;
  for (CSrcContainer* c : desktop->Children()) children.push_back(c->GetName(name));
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0], "Computer");
  // The name buffer still holds text from the loop above, so a failed GetPath is compared as an
  // empty string instead of that leftover.
  EXPECT_EQ(desktop->Children()[1]->GetPath(name) ? name : "", home);
  EXPECT_EQ(children[2], "x.lnk");  // a folder named x.lnk is a child
  ASSERT_TRUE(desktop->FillItems());
  ASSERT_EQ(desktop->Items().size(), 1u);  // shortcuts and launchers are not listed
  EXPECT_STREQ(desktop->Items()[0]->GetNameText(), "notes.txt");

  CSrcContainer* computer = desktop->Children()[0];
  std::vector<std::string> drives;
  for (CSrcContainer* c : computer->Children()) {
    CString type;
    c->GetTypeName(type);
    drives.push_back(std::string(c->GetName(name)) + " | " + type);
  }
  // Further rows may follow, so only the first three are checked.
  ASSERT_GE(drives.size(), 3u);
  EXPECT_EQ(drives[0], "/ (ext4) | Local Disk");
  // The text " (vfat)" has seven characters, so the comparison covers the mount point and file
  // system but leaves the drive type open.
  EXPECT_EQ(drives[1].substr(0, dir.size() + 7), dir + " (vfat)");
  // The mount source "fileserver:/export/music" is split at the colon and shown as share, then
  // host.
  EXPECT_EQ(drives[2], "/mnt/share /export/music on 'fileserver' (nfs4) | Network Connection");

  // The mounted test folder lists its files as the drive's rows.
  CSrcContainer* mounted = computer->Children()[1];
  mounted->FillChildren(FALSE);
  mounted->FillItems();
  EXPECT_EQ(mounted->Items().size(), 4u);
  CDragInfo drag;
  int index = 0;
  ASSERT_TRUE(mounted->BeginDrag(&drag, 1));
  ASSERT_TRUE(mounted->AddToDrag(&drag, &index));
  EXPECT_EQ(drag.Classes(), DRAG_CLASS_DRIVE);  // a drive root
  SetSourceMountTable("");
  desktop->AddRef(FALSE);
}

// A disc image or disk image the user loop-mounted is a volume of "Computer"; the system's own squashfs
// images (snap packages and the like) are not, wherever they are mounted.
TEST(SourceVolumes, LoopMountedImagesButNotTheSystemsSquashfsImages) {
  const std::string mounts = MakeTempDir("mounts") + "/mountinfo";
  // The doubled backslash puts \040 into the file, the octal escape mountinfo uses for a space, so
  // the last mount point must read "/mnt/disk image". Without the two squashfs entries, three of
  // the five mounts are left.
  std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "40 22 7:0 / /snap/core22/1380 ro - squashfs /dev/loop0 ro\n"
                           "41 22 7:1 / /usr/lib/live/mount/rootfs ro - squashfs /dev/loop1 ro\n"
                           "42 22 7:2 / /media/robin/HOLIDAY ro - iso9660 /dev/loop2 ro\n"
                           "43 22 7:3 / /mnt/disk\\040image rw - ext4 /dev/loop3 rw\n";
  SetSourceMountTable(mounts);
  SetResourceLanguage("en");
  auto* computer = new CSrcMyComputer(nullptr);
  std::vector<std::string> drives;
  CString name, type;
  for (CSrcContainer* c : computer->Children()) {
    c->GetTypeName(type);
    drives.push_back(std::string(c->GetName(name)) + " | " + type);
  }
  // The table is reset and the container released before the assertions, since a failing ASSERT_GE
  // leaves the test at once. The drive texts are copies and stay valid.
  SetSourceMountTable("");
  computer->AddRef(FALSE);
  ASSERT_GE(drives.size(), 3u);
  EXPECT_EQ(drives[0], "/ (ext4) | Local Disk");
  EXPECT_EQ(drives[1].substr(0, drives[1].find(" | ")), "/media/robin/HOLIDAY (iso9660)");
  EXPECT_EQ(drives[2].substr(0, drives[2].find(" | ")), "/mnt/disk image (ext4)");
  for (const std::string& d : drives) EXPECT_EQ(d.find("squashfs"), std::string::npos) << d;
}

// The desktop's list sorted by name: "Computer" and the folders before the files in both directions, each
// group by name, whatever order the rows came in.
TEST_F(SourceFolders, DesktopListSortsFoldersAndComputerBeforeFiles) {
  const std::string home = MakeTempDir("home");
  ASSERT_EQ(mkdir((home + "/Desktop").c_str(), 0755), 0);
  for (const char* folder : {"/Desktop/Bilder", "/Desktop/archive"}) ASSERT_EQ(mkdir((home + folder).c_str(), 0755), 0);
  for (const char* file : {"/Desktop/notes.txt", "/Desktop/Agenda.odt", "/Desktop/zeta.bin"})
    ASSERT_TRUE(WriteFile(home + file, "x"));
  testsupport::ScopedEnv env("HOME", home);
  SetResourceLanguage("en");
  auto* desktop = new CSrcDesktop;
  ASSERT_TRUE(desktop->FillItems());
  std::vector<CSrcItem*> rows;
  for (CSrcContainer* c : desktop->Children()) rows.push_back(new CSrcProxyItem(c));
  for (CSrcItem* item : desktop->Items()) {
    // File rows get a reference for the test, while new proxies already come with one, so the loop
    // at the end can release all rows alike.
    item->AddRef(TRUE);
    rows.push_back(item);
  }
  auto names = [&] {
    std::vector<std::string> out;
    CString name;
    for (CSrcItem* r : rows)
      out.push_back(r->GetType() == SRC_FILE ? static_cast<CSrcFileItem*>(r)->GetNameText() : r->GetName(name));
    return out;
  };
  const std::string homeName = fs::path(home).filename().string();
  std::vector<std::string> folders = {"archive", "Bilder", "Computer", homeName};
  // The home folder's name comes from a temporary directory, so its place among the folders is
  // worked out at run time, ignoring case.
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  std::vector<std::string> ascending = folders;
  for (const char* file : {"Agenda.odt", "notes.txt", "zeta.bin"}) ascending.push_back(file);
  // Not the ascending list read backwards: folders and files are reversed separately, so the
  // folders stay in front.
  std::vector<std::string> descending(folders.rbegin(), folders.rend());
  for (const char* file : {"zeta.bin", "notes.txt", "Agenda.odt"}) descending.push_back(file);
  for (int start = 0; start < int(rows.size()); ++start) {
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());  // every row comes first once
    // The comparison function is chosen by the front row, so a file, a folder or "Computer" in
    // front must all lead to the same order.
    SortSourceRows(rows, CompareFunctionFor(rows.front()), 0);
    EXPECT_EQ(names(), ascending) << "start " << start;
    // The rows are in ascending order here, so this brings ascending[start] to the front: with
    // four folders at 0 to 3, start 4 puts "Agenda.odt" first for the descending sort.
    std::rotate(rows.begin(), rows.begin() + start, rows.end());
    SortSourceRows(rows, CompareFunctionFor(rows.front()), kSrcSortDescending);
    EXPECT_EQ(names(), descending) << "start " << start;
  }
  for (CSrcItem* r : rows) r->AddRef(FALSE);
  desktop->AddRef(FALSE);
}

}  // namespace
