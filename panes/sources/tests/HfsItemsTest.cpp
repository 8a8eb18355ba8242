// HFS volumes of a disk in the source browser: names, folders and file rows with type, creator and fork
// sizes as hfsutils wrote them, the drag payloads, and the row order.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "../../../platform/hfsvol/tests/SimDiskBus.h"
#include "DragInfo.h"
#include "ResStrings.h"
#include "SrcDiscItems.h"
#include "SrcFileItems.h"
#include "SrcHfsItems.h"
#include "DiskScan.h"
#include "TestEnv.h"
#include "aspi.h"

namespace {

class Disk : public CSrcContainer {
 public:
  Disk() : CSrcContainer(SRC_DEVICE, nullptr) {}
  const char* GetName(CString& out) override { return (out = "disk").c_str(); }
  BOOL GetTypeName(CString& out) override { return out.clear(), FALSE; }
  LONGLONG GetSize() override { return -1; }
  BOOL FillChildren(BOOL) override { return TRUE; }
  BOOL FillItems() override { return TRUE; }
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }
  BOOL CanHaveChildren() override { return TRUE; }
};

std::string Text(CSrcNode* node, int column) {
  SrcDispInfo info;
  info.subItem = column;
  node->GetDispInfo(info);
  return info.text;
}

// The volume image as a disk on the simulated bus: an Apple partition map, the volume from block 64.
void ServeAsDisk(const std::string& image, DWORD blockSize = 512) {
  std::ifstream in(image, std::ios::binary);
  std::stringstream volume;
  volume << in.rdbuf();
  BYTE map[2048];
  BYTE name[32];
  CStrToPStr(name, "Items Vol");
  Q9volBuildPartitionMap(DWORD(volume.str().size() / 512), 64, name, map);
  std::string disk(reinterpret_cast<const char*>(map), sizeof map);
  disk.resize(64 * 512, '\0');
  aspi::SetBuses({std::make_shared<SimDiskBus>(disk + volume.str(), blockSize, true)});
}

// An empty 800 KiB volume "Items Vol" made by hformat: dir/v.img.
void MakeItemsVolume(const std::string& dir) {
  ASSERT_EQ(std::system(("cd '" + dir + "' && HOME='" + dir + "' && export HOME && dd if=/dev/zero of=v.img bs=1k "
                         "count=800 2>/dev/null && hformat -l 'Items Vol' v.img >/dev/null").c_str()), 0);
}

TEST(HfsItems, VolumeFoldersAndFilesAsHfsutilsMadeThem) {
  if (std::system("command -v hformat >/dev/null") != 0) GTEST_SKIP() << "hfsutils (hformat) not installed";
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("hfsitems");
  const std::string make = "cd '" + dir + "' && HOME='" + dir + "' && export HOME && dd if=/dev/zero of=v.img bs=1k "
                           "count=800 2>/dev/null && hformat -l 'Items Vol' v.img >/dev/null && printf abc > t && "
                           "printf 12345 > u && hmount v.img >/dev/null && hmkdir :Folder && hcopy -r t :b.txt && "
                           "hcopy -r u :a.txt && hattrib -t TEXT -c ttxt :a.txt && humount >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ServeAsDisk(dir + "/v.img");
  HOST_ADAPTER* head = nullptr;
  ASSERT_EQ(AspiOpen(&head), 0u);

  auto* parent = new Disk;
  AddHfsVolumesOfDisk(parent, 0, 1, 0);
  ASSERT_EQ(parent->Children().size(), 1u);
  auto* volumeItem = static_cast<CHfsVolumeItem*>(parent->Children()[0]);
  CString text;
  EXPECT_STREQ(volumeItem->GetName(text), "Items Vol");
  volumeItem->GetTypeName(text);
  EXPECT_EQ(text, "HFS Volume");
  ASSERT_TRUE(volumeItem->FillChildren(FALSE));
  ASSERT_EQ(volumeItem->Children().size(), 1u);
  EXPECT_STREQ(volumeItem->Children()[0]->GetName(text), "Folder");
  ASSERT_EQ(volumeItem->Items().size(), 2u);
  CSrcItem* a = volumeItem->Items()[0];
  CSrcItem* b = volumeItem->Items()[1];
  EXPECT_EQ(Text(a, 0), "a.txt");
  EXPECT_EQ(Text(a, 3), "TEXT");
  EXPECT_EQ(Text(a, 4), "ttxt");
  EXPECT_EQ(Text(a, 2), "0");
  EXPECT_EQ(a->GetSize(), 5);
  EXPECT_EQ(b->GetSize(), 3);

  // Two files dragged: the volume, then both catalog records.
  CDragInfo drag;
  ASSERT_TRUE(a->BeginDrag(&drag, 2));
  int index = 0;
  ASSERT_TRUE(a->AddToDrag(&drag, &index) && b->AddToDrag(&drag, &index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(drag.Kind(), DRAG_KIND_HFS_ENTRIES);
  uintptr_t value = 0;
  ASSERT_TRUE(drag.GetValue(value, 0));
  EXPECT_EQ(reinterpret_cast<const HFS_VOLUME_SOURCE*>(value)->partitionIndex, 1);
  ASSERT_TRUE(drag.GetValue(value, 2));
  EXPECT_EQ(reinterpret_cast<const HFS_CATINFO*>(value), static_cast<CHfsFileItem*>(b)->GetCatInfo());

  // Folder rows before file rows, whichever the direction; files by name.
  auto* folderRow = new CSrcProxyItem(volumeItem->Children()[0]);
  for (LPARAM direction : {LPARAM(0), kSrcSortDescending}) {
    std::vector<CSrcItem*> rows = {b, folderRow, a};
    SortSourceRows(rows, CompareFunctionFor(b), direction);
    EXPECT_EQ(rows[0], folderRow);
    EXPECT_EQ(rows[1], direction ? b : a);
  }
  folderRow->AddRef(FALSE);

  // The attribute column orders files and folder rows by their attribute texts; volume rows go by partition
  // number and by name.
  ASSERT_EQ(std::system(("cd '" + dir + "' && HOME='" + dir + "' && export HOME && hmount v.img >/dev/null && "
                         "hmkdir :Alpha && hmkdir :Beta && hattrib +i :Alpha && hattrib +l :a.txt && "
                         "humount >/dev/null").c_str()), 0);
  AspiClose();
  ServeAsDisk(dir + "/v.img");
  ASSERT_EQ(AspiOpen(&head), 0u);
  auto* other = new Disk;
  AddHfsVolumesOfDisk(other, 0, 1, 0);
  ASSERT_EQ(other->Children().size(), 1u);
  auto* again = static_cast<CHfsVolumeItem*>(other->Children()[0]);
  ASSERT_TRUE(again->FillChildren(FALSE));
  std::vector<CSrcItem*> files(again->Items().begin(), again->Items().end());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(Text(files[0], 5), "R");
  SortSourceRows(files, CompareFunctionFor(files[0]), 5);
  EXPECT_EQ(Text(files[0], 0), "b.txt");
  std::vector<CSrcItem*> folders;
  for (CSrcNode* child : again->Children()) folders.push_back(new CSrcProxyItem(static_cast<CSrcContainer*>(child)));
  ASSERT_EQ(folders.size(), 3u);
  SortSourceRows(folders, CompareFunctionFor(folders[0]), 0);
  SortSourceRows(folders, CompareFunctionFor(folders[0]), 5);
  std::vector<std::string> order;
  for (CSrcItem* row : folders) order.push_back(Text(row, 0));
  EXPECT_EQ(order, (std::vector<std::string>{"Beta", "Folder", "Alpha"}));
  for (CSrcItem* row : folders) row->AddRef(FALSE);
  other->AddRef(FALSE);

  HFS_VOLUME_SOURCE first, second;
  first.partition.number = 1;
  std::snprintf(first.partition.volumeName, sizeof first.partition.volumeName, "Zeta");
  second.partition.number = 2;
  std::snprintf(second.partition.volumeName, sizeof second.partition.volumeName, "Alpha");
  auto* disks = new Disk;
  disks->AdoptChild(new CHfsVolumeItem(first, disks), false);
  disks->AdoptChild(new CHfsVolumeItem(second, disks), false);
  std::vector<CSrcItem*> volumes;
  for (CSrcNode* child : disks->Children()) volumes.push_back(new CSrcProxyItem(static_cast<CSrcContainer*>(child)));
  for (const auto& [column, firstName] : {std::pair<LPARAM, std::string>{1, "Alpha"}, {0, "Zeta"}}) {
    SortSourceRows(volumes, CompareFunctionFor(volumes[0]), column);
    EXPECT_EQ(Text(volumes[0], 0), firstName) << "column " << column;
  }
  for (CSrcItem* row : volumes) row->AddRef(FALSE);
  disks->AddRef(FALSE);
  parent->AddRef(FALSE);  // the volume goes, and unmounts
  short ref = 0;
  std::FILE* f = std::fopen((dir + "/v.img").c_str(), "rb");
  ASSERT_EQ(Q9volMountFile(f, 0, &ref), HFS_OK);
  EXPECT_EQ(ref, 1);  // the browser's mount was given back
  Q9volUnmount(ref);
  std::fclose(f);
  AspiClose();
  aspi::SetBuses({});
  std::filesystem::remove_all(dir);
}

// A hybrid disc in a CD drive: "Computer" scans the drive, and the drive's node shows the disc's HFS volume
// in front of its chain.
TEST(HfsItems, ACdDriveShowsItsHybridDiscsVolume) {
  if (std::system("command -v hformat >/dev/null") != 0) GTEST_SKIP() << "hfsutils (hformat) not installed";
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("hfscd");
  MakeItemsVolume(dir);
  ServeAsDisk(dir + "/v.img", 2048);
  OpenScsiTransports(nullptr);
  InstallHfsVolumeLister();
  const std::vector<ScsiDiskAddress> disks = FindHfsCandidateDisks(FALSE);
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].target, 1);

  auto* parent = new Disk;
  auto* drive = new CSrcDevice(0, 1, 0, parent);
  parent->AdoptChild(drive, false);
  EXPECT_EQ(drive->GetDeviceType() & 0x1F, 5);
  drive->FillChildren(FALSE);
  ASSERT_FALSE(drive->Children().empty());
  ASSERT_EQ(drive->Children()[0]->GetType(), SRC_HFS_VOLUME);
  CString name;
  EXPECT_STREQ(drive->Children()[0]->GetName(name), "Items Vol");
  parent->AddRef(FALSE);
  SetHfsVolumeLister(nullptr);
  CloseScsiTransports();
  aspi::SetBuses({});
  std::filesystem::remove_all(dir);
}

// A disk with an Apple partition map as a device node: its HFS volumes are its children (in partition order)
// and it has no partition rows; asking whether it can be opened lists them once.
TEST(HfsItems, ADiskDeviceShowsItsVolumesInsteadOfPartitionRows) {
  if (std::system("command -v hformat >/dev/null") != 0) GTEST_SKIP() << "hfsutils (hformat) not installed";
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("hfsdevice");
  MakeItemsVolume(dir);
  ServeAsDisk(dir + "/v.img");
  OpenScsiTransports(nullptr);
  InstallHfsVolumeLister();
  auto* parent = new Disk;
  auto* disk = new CSrcDevice(0, 1, 0, parent);
  parent->AdoptChild(disk, false);
  ASSERT_EQ(disk->GetDeviceType() & 0x1F, 0);
  EXPECT_TRUE(disk->CanHaveChildren());
  EXPECT_TRUE(AddHfsVolumesOfDevice(disk));  // already listed: nothing more
  ASSERT_TRUE(disk->FillChildren(FALSE));
  ASSERT_EQ(disk->Children().size(), 1u);
  CString name;
  EXPECT_STREQ(disk->Children()[0]->GetName(name), "Items Vol");
  EXPECT_TRUE(disk->Items().empty());
  ASSERT_TRUE(disk->FillItems());
  EXPECT_TRUE(disk->Items().empty());
  EXPECT_EQ(disk->Children().size(), 1u);
  parent->AddRef(FALSE);
  SetHfsVolumeLister(nullptr);
  CloseScsiTransports();
  aspi::SetBuses({});

  // A disk without a partition map adds nothing and answers FALSE.
  aspi::SetBuses({std::make_shared<SimDiskBus>(std::string(64 * 1024, '\0'), 512, true)});
  OpenScsiTransports(nullptr);
  InstallHfsVolumeLister();
  auto* blank = new Disk;
  auto* plain = new CSrcDevice(0, 1, 0, blank);
  blank->AdoptChild(plain, false);
  EXPECT_FALSE(AddHfsVolumesOfDevice(plain));
  EXPECT_FALSE(plain->CanHaveChildren());
  EXPECT_TRUE(plain->Children().empty());
  blank->AddRef(FALSE);
  SetHfsVolumeLister(nullptr);
  CloseScsiTransports();
  aspi::SetBuses({});
  std::filesystem::remove_all(dir);
}

// Writes an Apple partition map into block 0 on: one "Apple_HFS" entry per (start, blocks), after the map's
// own entry.
void WriteAppleMap(const std::string& path, const std::vector<std::pair<DWORD, DWORD>>& volumes) {
  std::string map((volumes.size() + 2) * 512, '\0');
  auto put16 = [&](size_t at, DWORD v) { map[at] = char(v >> 8), map[at + 1] = char(v); };
  auto put32 = [&](size_t at, DWORD v) { put16(at, v >> 16), put16(at + 2, v & 0xFFFF); };
  put16(0, 0x4552);
  put16(2, 512);
  const DWORD entries = DWORD(volumes.size() + 1);
  auto entry = [&](DWORD j, DWORD start, DWORD blocks, const char* type) {
    const size_t at = j * 512;
    put16(at, 0x504D);
    put32(at + 4, entries);
    put32(at + 8, start);
    put32(at + 12, blocks);
    std::memcpy(&map[at + 48], type, std::strlen(type));
  };
  entry(1, 1, entries, "Apple_partition_map");
  for (size_t i = 0; i < volumes.size(); ++i)
    entry(DWORD(i + 2), volumes[i].first, volumes[i].second, "Apple_HFS");
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.write(map.data(), std::streamsize(map.size()));
}

// Disk image files in a folder open as their HFS volumes: a bare volume of CD size and both volumes of a
// partitioned image; files that hold none stay plain rows.
TEST(HfsItems, AFolderListsTheHfsVolumesOfItsDiskImages) {
  if (std::system("command -v hformat >/dev/null") != 0) GTEST_SKIP() << "hfsutils (hformat) not installed";
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("hfsimages");
  const std::string sh = "cd '" + dir + "' && HOME='" + dir + "' && export HOME && ";
  // bare.img: 300 MB (sparse), a catalog large enough to link its header node to a map node.
  // two.dsk: a partition map with "First" at block 64 and "Second" at block 1664, 800 KiB each.
  ASSERT_EQ(std::system((sh + "mkdir images && cd images && truncate -s 300M bare.img && "
                         "hformat -l 'Bare Vol' bare.img >/dev/null && "
                         "printf 'on the big one' > t && hmount bare.img >/dev/null && hcopy -r t :big.txt && "
                         "humount >/dev/null && "
                         "dd if=/dev/zero of=a.vol bs=1k count=800 2>/dev/null && hformat -l First a.vol >/dev/null && "
                         "dd if=/dev/zero of=b.vol bs=1k count=800 2>/dev/null && hformat -l Second b.vol >/dev/null && "
                         "printf 'inside' > t && hmount b.vol >/dev/null && hcopy -r t :inside.txt && "
                         "humount >/dev/null && rm t && "
                         "dd if=a.vol of=two.dsk bs=512 seek=64 conv=notrunc 2>/dev/null && "
                         "dd if=b.vol of=two.dsk bs=512 seek=1664 conv=notrunc 2>/dev/null && rm a.vol b.vol && "
                         "head -c 4096 /dev/urandom > photo.iso && printf 'text' > readme.txt").c_str()), 0);
  WriteAppleMap(dir + "/images/two.dsk", {{64, 1600}, {1664, 1600}});

  auto* root = new CSrcShellFolder(dir.c_str(), nullptr);
  EXPECT_TRUE(root->CanHaveChildren());
  ASSERT_TRUE(root->FillChildren(FALSE));
  ASSERT_EQ(root->Children().size(), 1u);
  CSrcContainer* images = root->Children()[0];
  // A folder whose only entries are image files can be opened: it holds their volumes.
  auto* onlyImages = new CSrcShellFolder((dir + "/images").c_str(), nullptr);
  EXPECT_TRUE(onlyImages->CanHaveChildren());
  onlyImages->AddRef(FALSE);

  ASSERT_TRUE(images->FillChildren(FALSE));
  std::vector<std::string> names;
  for (CSrcContainer* child : images->Children()) {
    CString name;
    EXPECT_EQ(child->GetType(), SRC_HFS_VOLUME);
    names.push_back(child->GetName(name));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Bare Vol (bare.img)", "First (two.dsk)", "Second (two.dsk)"}));
  ASSERT_TRUE(images->FillItems());
  EXPECT_EQ(images->Items().size(), 4u);  // the image files stay file rows too

  CHfsVolumeItem* second = nullptr;
  CHfsVolumeItem* bare = nullptr;
  for (CSrcContainer* child : images->Children()) {
    CString name;
    child->GetName(name);
    if (name == "Second (two.dsk)") second = static_cast<CHfsVolumeItem*>(child);
    if (name == "Bare Vol (bare.img)") bare = static_cast<CHfsVolumeItem*>(child);
  }
  ASSERT_TRUE(second && bare);
  ASSERT_TRUE(second->FillChildren(FALSE));
  ASSERT_EQ(second->Items().size(), 1u);
  EXPECT_EQ(Text(second->Items()[0], 0), "inside.txt");
  EXPECT_EQ(second->Items()[0]->GetSize(), 6);
  ASSERT_TRUE(bare->FillChildren(FALSE));
  ASSERT_EQ(bare->Items().size(), 1u);
  EXPECT_EQ(Text(bare->Items()[0], 0), "big.txt");
  EXPECT_EQ(bare->GetSize(), 300LL * 1024 * 1024);

  // A drag names the file and the partition.
  CDragInfo drag;
  ASSERT_TRUE(second->BeginDrag(&drag, 1));
  int index = 0;
  ASSERT_TRUE(second->AddToDrag(&drag, &index));
  uintptr_t value = 0;
  ASSERT_TRUE(drag.GetValue(value, 0));
  const auto* source = reinterpret_cast<const HFS_VOLUME_SOURCE*>(value);
  EXPECT_EQ(source->imagePath, dir + "/images/two.dsk");
  EXPECT_EQ(source->partitionIndex, 2);

  // Rows of files and of volumes sort together whichever row comes first.
  std::vector<CSrcItem*> rows(images->Items().begin(), images->Items().end());
  auto* volumeRow = new CSrcProxyItem(second);
  rows.insert(rows.begin(), volumeRow);
  for (LPARAM column : {LPARAM(0), LPARAM(1), LPARAM(2) | kSrcSortDescending}) {
    SortSourceRows(rows, CompareFunctionFor(volumeRow), column);
    EXPECT_EQ(rows.size(), 5u);
  }
  volumeRow->AddRef(FALSE);
  root->AddRef(FALSE);  // the volumes go, and unmount
  short ref = 0;
  std::FILE* f = std::fopen((dir + "/images/two.dsk").c_str(), "rb");
  ASSERT_EQ(Q9volMountFile(f, 64, &ref), HFS_OK);
  EXPECT_EQ(ref, 1);  // every mount of the browser was given back
  Q9volUnmount(ref);
  std::fclose(f);
  std::filesystem::remove_all(dir);
}

}  // namespace
