// A data disc that carries an HFS volume: the partition map that hfsutils and partx follow, the ISO side that
// isoinfo reads, and files shared by both sides with the same bytes.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "../../platform/hfsvol/tests/SimDiskBus.h"
#include "DragInfo.h"
#include "FSysFixture.h"
#include "FSysTextIds.h"
#include "IsoScript.h"
#include "NotedFile.h"
#include "OtherUserSwap.h"
#include "NameRules.h"
#include "OutsideTools.h"
#include "aspi.h"

namespace {

class HfsHybridTest : public FSysJobTest {
 protected:
  // Runs a shell line in base with HOME there (hfsutils keeps its current volume in $HOME).
  std::string Sh(const std::string& line, int* status = nullptr) {
    return Capture({"sh", "-c", "cd '" + base + "' && HOME='" + base + "' && export HOME && " + line}, status);
  }
  // An 800 KiB volume "Mac Side" holding shared.txt and Docs:note.txt.
  void MakeVolume() {
    int status = -1;
    const std::string out = Sh(
        "dd if=/dev/zero of=vol.img bs=1k count=800 2>/dev/null && hformat -l 'Mac Side' vol.img >/dev/null && "
        "printf 'shared by both sides\\n' > s.txt && printf 'a note' > n.txt && hmount vol.img >/dev/null && "
        "hcopy -r s.txt :shared.txt && hmkdir :Docs && hcopy -r n.txt :Docs:note.txt && humount >/dev/null",
        &status);
    ASSERT_EQ(status, 0) << out;
  }
  void AddPcFile() {
    ASSERT_EQ(mkdir((base + "/pc").c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteFile(base + "/pc/readme.txt", "for the PC"));
    AddFolder("pc");
  }
  // Serves vol.img as a disk on the simulated bus (an Apple partition map, the volume from block 64) and
  // mounts it as the source browser does.
  void ServeOnDisk(const char* volumeName, HFS_VOLUME_SOURCE& source) {
    const std::string volume = testsupport::ReadFile(base + "/vol.img");
    BYTE map[2048];
    BYTE name[32];
    CStrToPStr(name, volumeName);
    Q9volBuildPartitionMap(DWORD(volume.size() / 512), 64, name, map);
    std::string disk(reinterpret_cast<const char*>(map), sizeof map);
    disk.resize(64 * 512, '\0');
    aspi::SetBuses({std::make_shared<SimDiskBus>(disk + volume, 512, true)});
    HOST_ADAPTER* head = nullptr;
    ASSERT_EQ(AspiOpen(&head), 0u);
    source.target = 1;
    source.partitionIndex = 1;
    ASSERT_EQ(Q9volGetPartitions(0, 1, 1, nullptr, &source.partition), HFS_OK);
    ASSERT_EQ(Q9volMountDevice(0, 1, -1, &source.partition, &source.refNum), HFS_OK);
  }
  // The catalog record of an entry of the volume's root, as the source browser hands it over.
  static void LookUpInRoot(short refNum, const char* name, BYTE (&nameBuffer)[32], HFS_CATINFO& record) {
    CStrToPStr(nameBuffer, name);
    record.vRefNum = refNum;
    record.dirId = kHfsRootFolderId;
    record.name = nameBuffer;
    ASSERT_EQ(Q9volGetCatInfo(&record), HFS_OK) << name;
  }
  // Lists the HFS side of the disc image (its first HFS partition) with hls.
  std::string HfsListing(const std::string& iso) {
    return Sh("hmount '" + iso + "' 1 >/dev/null && hls -R; humount >/dev/null");
  }
};

#define REQUIRE_HFS_TOOLS()      \
  TESSARO_REQUIRE_TOOL("hformat"); \
  TESSARO_REQUIRE_TOOL("isoinfo")

TEST_F(HfsHybridTest, AttachedVolumeIsFoundThroughThePartitionMap) {
  REQUIRE_HFS_TOOLS();
  MakeVolume();
  AddPcFile();
  ASSERT_TRUE(job->AttachHfsVolumeFile((base + "/vol.img").c_str()));
  ASSERT_NE(job->GetHfsVolumeEntry(), nullptr);
  EXPECT_EQ(job->GetRoot()->GetFiles().front(), job->GetHfsVolumeEntry());
  CString line;
  ASSERT_TRUE(job->WriteHfsVolumeLine(line));  // the project names the image file and the volume's index
  EXPECT_EQ(line, "HFSVOL FILE 1 \"" + base + "/vol.img\" \"Mac Side\"");
  const std::string iso = BuildAndStream();

  const std::string listing = HfsListing(iso);
  EXPECT_NE(listing.find("shared.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("note.txt"), std::string::npos) << listing;
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/pc/readme.txt;1"}), "for the PC");
  // The volume, as it was, inside the hidden file.
  const std::string hidden = Capture({"isoinfo", "-i", iso, "-x", "/Q9HFSVOL.___"});
  EXPECT_TRUE(hidden == testsupport::ReadFile(base + "/vol.img")) << hidden.size() << " bytes";
  testsupport::ToolChecks tools;
  if (tools.Have("partx")) {
    const std::string map = Capture({"partx", "-s", "-o", "NR,TYPE,NAME", iso});
    EXPECT_NE(map.find("Apple_partition_map"), std::string::npos) << map;
    EXPECT_NE(map.find("Apple_HFS"), std::string::npos) << map;
    EXPECT_NE(map.find("Mac Side"), std::string::npos) << map;
  }
}

TEST_F(HfsHybridTest, SharedFileIsTheSameBytesFromBothSides) {
  REQUIRE_HFS_TOOLS();
  MakeVolume();
  AddPcFile();
  ASSERT_TRUE(job->AttachHfsVolumeFile((base + "/vol.img").c_str()));
  HfsCatalogInfo info;
  const char name[] = "shared.txt";
  info.name[0] = BYTE(sizeof name - 1);
  std::memcpy(info.name + 1, name, sizeof name - 1);
  info.parentId = kHfsRootFolderId;
  info.dataForkLength = 21;
  auto* shared = new CFsFileEntry(info, job->GetRoot(), FSL_ISO | FSL_JOLIET);
  job->GetRoot()->AddFile(shared, FALSE);
  job->SetHfsFilesShared(TRUE);
  const std::string iso = BuildAndStream();

  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/shared.txt"}), "shared by both sides\n");
  int status = -1;
  const std::string mac = Sh("hmount '" + iso + "' 1 >/dev/null && hcopy -r :shared.txt - ; humount >/dev/null",
                             &status);
  EXPECT_EQ(mac, "shared by both sides\n");
  // The ISO entry lies inside the volume entry's extent: the data is on the disc once.
  const std::string records = Capture({"isoinfo", "-l", "-i", iso});
  EXPECT_NE(records.find("Q9HFSVOL.___"), std::string::npos) << records;
  const DWORD volumeStart = job->GetHfsVolumeEntry()->GetIsoNode()->start;
  const DWORD sharedStart = shared->GetIsoNode()->start;
  EXPECT_GT(sharedStart, volumeStart);
  EXPECT_LT(sharedStart, volumeStart + FteLength(job->GetHfsVolumeEntry()->GetIsoNode()) / 2048);

  // The project script names the shared file by its folder id and Macintosh name, and finds it again.
  const std::string project = base + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n"));
  ASSERT_TRUE(job->Save(project.c_str()));
  const std::string text = testsupport::ReadFile(project);
  EXPECT_NE(text.find("HFSFILE \"shared.txt\" /ISO \"shared.txt\" /OD 2 /ON \"shared.txt\"\n"), std::string::npos)
      << text;
  job->RemoveHfsFiles();
  {
    ScopedScriptedMessages messages;
    ASSERT_TRUE(job->Load(project.c_str(), 0));
  }
  const CFsFileEntry* loaded = job->GetRoot()->FindFile("shared.txt", TRUE, -1, FALSE);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->TestFlags(FSE_HFSFILE));
  EXPECT_EQ(FteLength(loaded->GetIsoNode()), 21u);
  EXPECT_TRUE(job->m_bHfsShared);

  // Removing the shared files keeps the volume; removing the volume takes everything.
  job->RemoveHfsFiles();
  EXPECT_NE(job->GetHfsVolumeEntry(), nullptr);
  for (CFsFileEntry* f : job->GetRoot()->GetFiles()) EXPECT_FALSE(f->TestFlags(FSE_HFSFILE));
  job->RemoveHfsVolume();
  EXPECT_EQ(job->GetHfsVolumeEntry(), nullptr);
  EXPECT_TRUE(job->GetRoot()->GetFiles().empty());
}

TEST_F(HfsHybridTest, DroppedEntriesAttachTheirDiskVolumeAndAreShared) {
  REQUIRE_HFS_TOOLS();
  MakeVolume();
  HFS_VOLUME_SOURCE source;
  ServeOnDisk("Mac Side", source);
  // What the source browser hands over: the volume, then the catalog records of a file and a folder.
  BYTE fileName[32], folderName[32];
  HFS_CATINFO file, folder;
  LookUpInRoot(source.refNum, "shared.txt", fileName, file);
  LookUpInRoot(source.refNum, "Docs", folderName, folder);
  CDragInfo drag;
  ASSERT_TRUE(drag.Create(3, DRAG_KIND_HFS_ENTRIES));
  ASSERT_TRUE(drag.SetPointer(&source, 0) && drag.SetPointer(&file, 1) && drag.SetPointer(&folder, 2));
  ASSERT_TRUE(job->CheckDrop(&drag, 0, 0, 1));
  ASSERT_TRUE(job->DoDrop(&drag, 0, 0, 1));
  EXPECT_TRUE(job->m_bHfsAttached);
  EXPECT_TRUE(job->m_bHfsShared);
  CString line;
  ASSERT_TRUE(job->WriteHfsVolumeLine(line));
  EXPECT_EQ(line, "HFSVOL SCSI 0 1 0 1 \"Mac Side\"");
  // The browser lets go of its mount before the build: the job's own mount stays.
  ASSERT_EQ(Q9volUnmount(source.refNum), HFS_OK);
  const std::string iso = BuildAndStream();
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/shared.txt;1"}), "shared by both sides\n");
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/Docs/note.txt;1"}), "a note");
  EXPECT_NE(HfsListing(iso).find("note.txt"), std::string::npos);

  // Another volume cannot come while files of this one are shared.
  CDragInfo volumeDrag;
  ASSERT_TRUE(volumeDrag.Create(1, DRAG_KIND_HFS_VOLUMES));
  ASSERT_TRUE(volumeDrag.SetPointer(&source, 0));
  EXPECT_FALSE(job->CheckDrop(&volumeDrag, 0, 0, 1));
  job->RemoveHfsVolume();
  AspiClose();
  aspi::SetBuses({});
}

// A volume dropped to replace the attached one that can no longer be read (its file gone or changed since
// the browser listed it) leaves the attached volume in place and says why the drop did nothing.
TEST_F(HfsHybridTest, AnUnreadableVolumeLeavesTheAttachedOneAndSaysSo) {
  REQUIRE_HFS_TOOLS();
  MakeVolume();
  ASSERT_TRUE(job->AttachHfsVolumeFile((base + "/vol.img").c_str()));
  HFS_VOLUME_SOURCE attached;
  attached.imagePath = base + "/vol.img";
  attached.partitionIndex = 1;
  ASSERT_TRUE(job->IsHfsVolumeAttached(attached));

  HFS_VOLUME_SOURCE other = attached;
  other.imagePath = base + "/other.img";
  CDragInfo drag;
  ASSERT_TRUE(drag.Create(1, DRAG_KIND_HFS_VOLUMES));
  ASSERT_TRUE(drag.SetPointer(&other, 0));
  for (const std::string& content : {std::string(), std::string(819200, 'x')}) {  // gone, then not HFS
    if (!content.empty()) {
      ASSERT_TRUE(testsupport::WriteFile(other.imagePath, content));
    }
    ScopedScriptedMessages messages;
    messages.Answer(IDYES);  // replace the attached volume
    EXPECT_FALSE(job->DoDrop(&drag, 0, 0, 1));
    const std::vector<MessageRequest> shown = messages.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "Error reading HFS volume data");
    EXPECT_TRUE(job->IsHfsVolumeAttached(attached));
    ASSERT_NE(job->GetHfsVolumeEntry(), nullptr);
    EXPECT_EQ(job->m_strHfsVolumeName, "Mac Side");
  }
  // A project line still names the attached volume.
  CString line;
  ASSERT_TRUE(job->WriteHfsVolumeLine(line));
  EXPECT_NE(line.find("vol.img"), CString::npos) << line;
}

TEST_F(HfsHybridTest, AFileWithoutAVolumeIsNotAttached) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/plain.bin", std::string(4096, 'x')));
  EXPECT_FALSE(job->AttachHfsVolumeFile((base + "/plain.bin").c_str()));
  EXPECT_FALSE(job->AttachHfsVolumeFile((base + "/missing.img").c_str()));
  EXPECT_EQ(job->GetHfsVolumeEntry(), nullptr);
  BYTE block[2048];
  std::memset(block, 0xAA, sizeof block);
  EXPECT_TRUE(job->BuildPartitionMap(block));
  EXPECT_EQ(block[0] | block[1] | block[2047], 0);  // no volume: the first block is zeros
}

// Dropped HFS entries meet the checks of every added source: a folder nested deeper than ISO 9660 allows
// and a file whose name the folder already holds reach the conflict prompt, and the disc still builds.
TEST_F(HfsHybridTest, DroppedEntriesMeetNestingAndNameChecks) {
  REQUIRE_HFS_TOOLS();
  std::string path, folders;
  for (int level = 1; level <= 10; ++level) {
    path += ":L" + std::to_string(level);
    folders += " && hmkdir " + path;
  }
  int status = -1;
  const std::string out = Sh("dd if=/dev/zero of=vol.img bs=1k count=800 2>/dev/null && hformat -l Deep vol.img "
                             ">/dev/null && printf 'deep' > d.txt && printf 'mac' > s.txt && hmount vol.img >/dev/null" +
                                 folders + " && hcopy -r d.txt " + path + ":deep.txt && hcopy -r s.txt :same.txt && "
                                 "humount >/dev/null",
                             &status);
  ASSERT_EQ(status, 0) << out;
  ASSERT_TRUE(testsupport::WriteFile(base + "/same.txt", "pc"));
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/same.txt", find));
  WORD added = 0;
  ASSERT_NE(job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &added, nullptr,
                                          nullptr, FALSE, nullptr),
            nullptr);

  HFS_VOLUME_SOURCE source;
  ServeOnDisk("Deep", source);
  BYTE folderName[32], fileName[32];
  HFS_CATINFO folder, file;
  LookUpInRoot(source.refNum, "L1", folderName, folder);
  LookUpInRoot(source.refNum, "same.txt", fileName, file);
  std::vector<std::pair<CString, WORD>> asked;
  SetConflictPromptHandler([&](CString& name, WORD st, BOOL, CFsEntry*, BOOL, int*, int) {
    asked.emplace_back(name, st);
    return int(CONFLICT_DISCARD);
  });
  CDragInfo drag;
  ASSERT_TRUE(drag.Create(3, DRAG_KIND_HFS_ENTRIES));
  ASSERT_TRUE(drag.SetPointer(&source, 0) && drag.SetPointer(&folder, 1) && drag.SetPointer(&file, 2));
  EXPECT_TRUE(job->DoDrop(&drag, 0, 0, 1));
  SetConflictPromptHandler(nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(CString("L8"), WORD(FSAS_NESTING)));
  EXPECT_EQ(asked[1], std::make_pair(CString("same.txt"), WORD(FSAS_FILE_JOLIET)));
  ASSERT_EQ(Q9volUnmount(source.refNum), HFS_OK);

  const std::string iso = BuildAndStream();
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/same.txt;1"}), "pc");
  const std::string listing = Capture({"isoinfo", "-J", "-l", "-i", iso});
  EXPECT_NE(listing.find("/L1/L2/L3/L4/L5/L6/L7/"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("L8"), std::string::npos) << listing;
  job->RemoveHfsVolume();
  AspiClose();
  aspi::SetBuses({});
}

// HFS entries dropped from a volume of a disk image file (as the source browser lists it: here the second HFS
// partition of a partitioned image) attach that volume; the project line names it, the project keeps it, and
// the disc carries the shared file on both sides.
TEST_F(HfsHybridTest, EntriesOfAnImageFilesVolumeAttachItAndTheProjectKeepsIt) {
  REQUIRE_HFS_TOOLS();
  MakeVolume();
  // disk.img: a partition map with "Other" (800 KiB) at block 64 and vol.img at block 1664.
  int status = -1;
  const std::string made = Sh("dd if=/dev/zero of=other.img bs=1k count=800 2>/dev/null && "
                              "hformat -l Other other.img >/dev/null", &status);
  ASSERT_EQ(status, 0) << made;
  const std::string volume = testsupport::ReadFile(base + "/vol.img");
  std::string disk(4 * 512, '\0');
  auto put = [&](size_t at, DWORD v, int bytes) {
    for (int i = 0; i < bytes; ++i) disk[at + size_t(i)] = char(v >> (8 * (bytes - 1 - i)));
  };
  put(0, 0x4552, 2);
  put(2, 512, 2);
  const std::pair<DWORD, DWORD> entries[3] = {{1, 3}, {64, 1600}, {1664, DWORD(volume.size() / 512)}};
  for (int j = 1; j <= 3; ++j) {
    const size_t at = size_t(j) * 512;
    put(at, 0x504D, 2);
    put(at + 4, 3, 4);
    put(at + 8, entries[j - 1].first, 4);
    put(at + 12, entries[j - 1].second, 4);
    disk.replace(at + 48, 19, j == 1 ? "Apple_partition_map" : "Apple_HFS\0\0\0\0\0\0\0\0\0\0", 19);
  }
  disk.resize(64 * 512, '\0');
  disk += testsupport::ReadFile(base + "/other.img");
  ASSERT_EQ(disk.size(), 1664u * 512);
  ASSERT_TRUE(testsupport::WriteFile(base + "/disk.img", disk + volume));

  HFS_VOLUME_SOURCE source;
  source.imagePath = base + "/disk.img";
  source.partitionIndex = 2;
  std::FILE* image = std::fopen(source.imagePath.c_str(), "rb");
  ASSERT_EQ(Q9volGetImageVolumes(image, 2, nullptr, &source.partition), HFS_OK);
  EXPECT_EQ(source.partition.startBlock, 1664u);
  ASSERT_EQ(Q9volMountFile(image, source.partition.startBlock, &source.refNum), HFS_OK);
  // The volume first, then again (the attached one: no question), then an entry of it.
  CDragInfo volumeDrag;
  ASSERT_TRUE(volumeDrag.Create(1, DRAG_KIND_HFS_VOLUMES));
  ASSERT_TRUE(volumeDrag.SetPointer(&source, 0));
  {
    ScopedScriptedMessages messages;
    ASSERT_TRUE(job->DoDrop(&volumeDrag, 0, 0, 1));
    ASSERT_TRUE(job->m_bHfsAttached);
    const short attachedRef = job->GetHfsVolumeRef();
    EXPECT_TRUE(job->DoDrop(&volumeDrag, 0, 0, 1));
    EXPECT_EQ(job->GetHfsVolumeRef(), attachedRef);
    EXPECT_TRUE(messages.Shown().empty());
  }
  BYTE fileName[32];
  HFS_CATINFO file;
  LookUpInRoot(source.refNum, "shared.txt", fileName, file);
  CDragInfo drag;
  ASSERT_TRUE(drag.Create(2, DRAG_KIND_HFS_ENTRIES));
  ASSERT_TRUE(drag.SetPointer(&source, 0) && drag.SetPointer(&file, 1));
  ASSERT_TRUE(job->CheckDrop(&drag, 0, 0, 1));
  ASSERT_TRUE(job->DoDrop(&drag, 0, 0, 1));
  ASSERT_TRUE(job->m_bHfsAttached);
  EXPECT_TRUE(job->m_bHfsShared);
  // The browser lets go of its mount: the job keeps its own.
  ASSERT_EQ(Q9volUnmount(source.refNum), HFS_OK);
  std::fclose(image);

  CString text;
  job->GetDescription(text);
  EXPECT_NE(text.find("[Mac Side]"), CString::npos) << text;
  CString line;
  ASSERT_TRUE(job->WriteHfsVolumeLine(line));
  EXPECT_EQ(line, "HFSVOL FILE 2 \"" + base + "/disk.img\" \"Mac Side\"");

  // Saved and loaded again: the volume of the file comes back with its shared file.
  const std::string project = base + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n"));
  ASSERT_TRUE(job->Save(project.c_str()));
  EXPECT_NE(testsupport::ReadFile(project).find(line + "\n"), std::string::npos);
  job->RemoveHfsVolume();
  {
    ScopedScriptedMessages messages;
    ASSERT_TRUE(job->Load(project.c_str(), 0));
  }
  ASSERT_TRUE(job->m_bHfsAttached);
  EXPECT_EQ(job->m_strHfsSourcePath, base + "/disk.img");
  EXPECT_TRUE(job->m_bHfsShared);
  const std::string iso = BuildAndStream();
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/shared.txt;1"}), "shared by both sides\n");
  EXPECT_NE(HfsListing(iso).find("shared.txt"), std::string::npos);

  // A file that is not there any more: the project's line is refused with the reason in the load's log.
  job->RemoveHfsVolume();
  std::remove((base + "/disk.img").c_str());
  {
    ScopedScriptedMessages messages;
    messages.Answer(IDYES);  // the load's log is offered
    job->Load(project.c_str(), 0);
    EXPECT_FALSE(messages.Shown().empty());
  }
  EXPECT_FALSE(job->m_bHfsAttached);
  std::string log;
  const std::string logs = base + "/tessaro-" + std::to_string(getuid());
  if (DIR* d = opendir(logs.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "LOG", 3) == 0) log += testsupport::ReadFile(logs + "/" + e->d_name);
    closedir(d);
  }
  EXPECT_NE(log.find("HFS volume could not be found"), std::string::npos) << log;
  EXPECT_NE(log.find(line), std::string::npos) << log;
}

// An image file whose name holds a line break is named on an escaped line and attached again on reading.
TEST_F(HfsHybridTest, AnImageFileNameWithALineBreakIsSavedAndReadBack) {
  REQUIRE_HFS_TOOLS();
  MakeVolume();
  const std::string odd = base + "/line\nbreak.img";
  ASSERT_EQ(std::rename((base + "/vol.img").c_str(), odd.c_str()), 0);
  ASSERT_TRUE(job->AttachHfsVolumeFile(odd.c_str()));
  const std::string project = base + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n"));
  ScopedScriptedMessages messages;
  EXPECT_TRUE(job->Save(project.c_str()));
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_NE(testsupport::ReadFile(project).find("ESCAPED HFSVOL FILE 1 \"" + base + "/line%0Abreak.img\""),
            std::string::npos)
      << testsupport::ReadFile(project);
  job->RemoveHfsVolume();
  ASSERT_EQ(job->GetHfsVolumeEntry(), nullptr);
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  EXPECT_NE(job->GetHfsVolumeEntry(), nullptr);
}

// Shared files keep the ISO 9660 and Joliet names the project gave them when it is opened again (a user's
// renames included), and the disc built from the reopened project carries them. The Macintosh names of the
// files and the volume are written as UTF-8, as the project's mark says; a project of an earlier version that
// holds them as Mac Roman bytes is read as well.
TEST_F(HfsHybridTest, ReopenedProjectKeepsTheNamesOfSharedFiles) {
  REQUIRE_HFS_TOOLS();
  int status = -1;
  const std::string made = Sh(
      "dd if=/dev/zero of=vol.img bs=1k count=800 2>/dev/null && hformat -l \"Mac Caf$(printf '\\216')\" vol.img >/dev/null && "
      "printf 'caf\\351 au lait\\n' > c.txt && printf 'renamed\\n' > r.txt && hmount vol.img >/dev/null && "
      "hcopy -r c.txt \":Caf$(printf '\\216') List.txt\" && hcopy -r r.txt ':old name.txt' && humount >/dev/null",
      &status);
  ASSERT_EQ(status, 0) << made;
  HFS_VOLUME_SOURCE source;
  source.imagePath = base + "/vol.img";
  source.partitionIndex = 1;
  std::FILE* image = std::fopen(source.imagePath.c_str(), "rb");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(Q9volGetImageVolumes(image, 1, nullptr, &source.partition), HFS_OK);
  ASSERT_EQ(Q9volMountFile(image, source.partition.startBlock, &source.refNum), HFS_OK);
  BYTE names[2][32];
  HFS_CATINFO files[2];
  LookUpInRoot(source.refNum, "Caf\x8E List.txt", names[0], files[0]);  // Mac Roman 0x8E: e with acute
  LookUpInRoot(source.refNum, "old name.txt", names[1], files[1]);
  CDragInfo drag;
  ASSERT_TRUE(drag.Create(3, DRAG_KIND_HFS_ENTRIES));
  ASSERT_TRUE(drag.SetPointer(&source, 0) && drag.SetPointer(&files[0], 1) && drag.SetPointer(&files[1], 2));
  ASSERT_TRUE(job->DoDrop(&drag, 0, 0, 1));
  ASSERT_EQ(Q9volUnmount(source.refNum), HFS_OK);
  std::fclose(image);
  CFsFileEntry* cafe = job->GetRoot()->FindFile("Café List.txt", TRUE, -1, FALSE);
  CFsFileEntry* renamed = job->GetRoot()->FindFile("old name.txt", TRUE, -1, FALSE);
  ASSERT_TRUE(cafe && renamed);
  const CString cafeIso = cafe->GetIsoNameOem();  // the bytes isoinfo prints
  renamed->SetName("New Name.txt", TRUE);
  renamed->SetName("NEWNAME.TXT", FALSE);

  const std::string project = base + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n"));
  ASSERT_TRUE(job->Save(project.c_str()));
  const std::string saved = testsupport::ReadFile(project);
  EXPECT_NE(saved.find("/ON \"Caf\xC3\xA9 List.txt\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\" \"Mac Caf\xC3\xA9\"\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find('\x8E'), std::string::npos);
  // The form of earlier versions: the Mac Roman bytes, which are no UTF-8.
  std::string older = saved;
  const std::string utf8Name = "/ON \"Caf\xC3\xA9";
  older.replace(older.find(utf8Name), utf8Name.size(), "/ON \"Caf\x8E");
  for (const std::string& bytes : {older, saved}) {
    ASSERT_TRUE(testsupport::WriteFile(project, bytes));
    job->RemoveHfsVolume();
    ScopedScriptedMessages messages;
    ASSERT_TRUE(job->Load(project.c_str(), 0));
    EXPECT_TRUE(messages.Shown().empty()) << messages.Shown().front().text;
    EXPECT_NE(job->GetRoot()->FindFile("Café List.txt", TRUE, -1, FALSE), nullptr);
  }
  cafe = job->GetRoot()->FindFile("Café List.txt", TRUE, -1, FALSE);
  renamed = job->GetRoot()->FindFile("New Name.txt", TRUE, -1, FALSE);
  ASSERT_TRUE(cafe && renamed);
  EXPECT_EQ(cafe->GetIsoNameOem(), cafeIso);
  EXPECT_EQ(renamed->GetIsoName(), "NEWNAME.TXT");
  EXPECT_EQ(renamed->GetIsoVersion(), 1);

  // The disc of the reopened project: both names on the PC side, the Macintosh names on the HFS side.
  const std::string iso = BuildAndStream();
  const std::string isoNames = Capture({"isoinfo", "-f", "-i", iso});
  EXPECT_NE(isoNames.find("/NEWNAME.TXT;1\n"), std::string::npos) << isoNames;
  EXPECT_NE(isoNames.find("/" + cafeIso + ";1\n"), std::string::npos) << isoNames;
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/New Name.txt;1"}), "renamed\n");
  EXPECT_EQ(Capture({"isoinfo", "-i", iso, "-x", "/NEWNAME.TXT;1"}), "renamed\n");
  EXPECT_EQ(Capture({"isoinfo", "-J", "-j", "iso8859-1", "-i", iso, "-x", "/Caf\xE9 List.txt;1"}), "caf\xE9 au lait\n");
  const std::string mac = HfsListing(iso);
  EXPECT_NE(mac.find("old name.txt"), std::string::npos) << mac;

  // Earlier versions stored the Macintosh name as the ISO 9660 name; one the rules refuse is made again.
  std::string legacy = testsupport::ReadFile(project);
  const size_t at = legacy.find("/ISO \"NEWNAME.TXT\"");
  ASSERT_NE(at, std::string::npos) << legacy;
  legacy.replace(at, 18, "/ISO \"old?name.txt\"");
  ASSERT_TRUE(testsupport::WriteFile(project, legacy));
  job->RemoveHfsVolume();
  {
    ScopedScriptedMessages messages;
    ASSERT_TRUE(job->Load(project.c_str(), 0));
    EXPECT_TRUE(messages.Shown().empty()) << messages.Shown().front().text;
  }
  renamed = job->GetRoot()->FindFile("New Name.txt", TRUE, -1, FALSE);
  ASSERT_NE(renamed, nullptr);
  EXPECT_FALSE(IsNameViolation(CheckIsoName(renamed->GetIsoName().c_str(), nullptr, FALSE))) << renamed->GetIsoName();
}

}  // namespace

// A project names a volume file in a group folder; the other user swapped its folder for a link to the user's
// own folder holding her private volume of the same size. Opening the project refuses the file and names the
// link and its owner in the load's log, as for a data file, not as a volume that cannot be found; no volume is
// attached. Attaching it by hand (a drop) refuses it the same way.
TEST_F(HfsHybridTest, AVolumeFileReachedThroughAnotherUsersLinkIsRefusedAndNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  REQUIRE_HFS_TOOLS();
  MakeVolume();
  const std::string home = base + "/home", group = base + "/Group";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_EQ(mkdir((group + "/vols").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(group + "/vols/vol.img", testsupport::ReadFile(base + "/vol.img")));
  ASSERT_EQ(std::rename((base + "/vol.img").c_str(), (home + "/vol.img").c_str()), 0);
  ASSERT_TRUE(job->AttachHfsVolumeFile((group + "/vols/vol.img").c_str()));
  const std::string project = base + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n"));
  ASSERT_TRUE(job->Save(project.c_str()));
  job->RemoveHfsVolume();
  const std::vector<std::pair<std::string, std::string>> swaps = {{"vols", home}};
  ASSERT_TRUE(SwapForLinksAsOtherUser(group, swaps));
  CString loadLog;
  const auto previous = SetScriptLogHandler([&](const CString& text) { loadLog += text; });
  job->Load(project.c_str(), 0);
  SetScriptLogHandler(previous);
  EXPECT_FALSE(job->m_bHfsAttached) << "the user's private volume was attached";
  const CString reason =
      FormatMessageText(LoadResString(IDS_FS_THROUGH_USERS_LINK), {group + "/vols", UserName(65534)});
  EXPECT_NE(loadLog.find(group + "/vols/vol.img (" + reason + ")"), CString::npos) << loadLog;
  EXPECT_EQ(loadLog.find("could not be found"), CString::npos) << loadLog;
  EXPECT_FALSE(job->AttachHfsVolumeFile((group + "/vols/vol.img").c_str()));
  EXPECT_EQ(job->HfsVolumeRefusal(), group + "/vols/vol.img (" + reason + ")");
  UndoSwaps(group, swaps);
}

// The volume file of a saved project: the user's own older volume of the same size, moved into its place by
// the other user before the project is opened again, is named as the project opens and not attached.
TEST_F(HfsHybridTest, AVolumeFileMovedInPlaceBetweenSaveAndOpenIsNamedAndNotAttached) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  REQUIRE_HFS_TOOLS();
  MakeVolume();
  const std::string group = base + "/Group";
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(testsupport::WriteFile(group + "/vol.img", testsupport::ReadFile(base + "/vol.img")));
  ASSERT_EQ(std::rename((base + "/vol.img").c_str(), (group + "/old.img").c_str()), 0);
  const struct timespec lastYear[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (group + "/old.img").c_str(), lastYear, 0), 0);
  ASSERT_TRUE(job->AttachHfsVolumeFile((group + "/vol.img").c_str()));
  const std::string project = base + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n"));
  ASSERT_TRUE(job->Save(project.c_str()));
  EXPECT_NE(testsupport::ReadFile(project).find("\n# SOURCE "), std::string::npos);
  job->RemoveHfsVolume();
  ASSERT_TRUE(MoveAsOtherUser(group, "old.img", "vol.img"));
  CString loadLog;
  const auto previous = SetScriptLogHandler([&](const CString& text) { loadLog += text; });
  job->Load(project.c_str(), 0);
  SetScriptLogHandler(previous);
  EXPECT_FALSE(job->m_bHfsAttached) << "the volume moved in place was attached";
  EXPECT_NE(loadLog.find(group + "/vol.img is another file than the one the project was saved with"),
            CString::npos)
      << loadLog;
}
