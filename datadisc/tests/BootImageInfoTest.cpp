// The boot image settings: the image-file and partition sources, the emulated hard disk made of a
// partition (master boot record, zero sectors, patched boot sector), registration with the formatter, the
// description, drops of drive roots, and the settings through a project file.
#include <sys/stat.h>

#include <cstring>

#include "BootImageInfo.h"
#include "DragInfo.h"
#include "FSysFixture.h"
#include "OutsideTools.h"
#include "lumvol.h"
#include "rawdisk.h"

namespace {

void PutBoot16(std::string& s, size_t at, unsigned v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
void PutBoot32(std::string& s, size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}
unsigned Get16(const std::string& s, size_t at) { return BYTE(s[at]) | BYTE(s[at + 1]) << 8; }
unsigned Get32(const std::string& s, size_t at) { return Get16(s, at) | Get16(s, at + 2) << 16; }

// A FAT16 boot sector of a partition of the size; the file is sparse past it.
bool MakeFat16Partition(const std::string& path, unsigned sectors) {
  std::string s(512, '\0');
  s[0] = char(0xEB);
  s[1] = 0x3C;
  s[2] = char(0x90);
  PutBoot16(s, 11, 512);
  s[13] = 16;
  PutBoot16(s, 14, 4);
  s[16] = 2;
  PutBoot16(s, 17, 512);
  s[21] = char(0xF8);
  PutBoot16(s, 22, 245);
  PutBoot16(s, 24, 63);
  PutBoot16(s, 26, 255);
  PutBoot32(s, 28, 2048);
  PutBoot32(s, 32, sectors);
  s[36] = 0;
  std::memcpy(&s[54], "FAT16   ", 8);
  s[510] = char(0x55);
  s[511] = char(0xAA);
  return testsupport::WriteFile(path, s) && truncate(path.c_str(), off_t(sectors) * 512) == 0;
}

// The whole boot image as the disc build reads it, in the build's request sizes.
std::string ReadBootImage(CBootImageInfo& info) {
  int fd = 0;
  EXPECT_TRUE(info.Open(&fd));
  EXPECT_EQ(fd, -1);
  std::string out;
  std::vector<char> buffer(65024);
  const ULONGLONG total = info.GetImageSectors() * 512;
  while (out.size() < total) {
    const DWORD want = DWORD(std::min<ULONGLONG>(buffer.size(), total - out.size()));
    if (info.Read(buffer.data(), want) != want) break;
    out.append(buffer.data(), want);
  }
  info.Close();
  return out;
}

class BootImageTest : public FSysJobTest {
 protected:
  CBootImageInfo& Boot() { return *job->GetBootInfo(); }
  FileTreeEntry* BootNode() { return GetFSysVolume() ? GetFSysVolume()->bootNode : nullptr; }
};

TEST_F(BootImageTest, ImageFileSizeGivesEmulationAndSectors) {
  struct Case {
    size_t bytes;
    BYTE emulation;
    DWORD sectorCount;
    ULONGLONG imageSectors;
  } cases[] = {{1474560, 2, 1, 2880}, {1228800, 1, 1, 2400}, {2949120, 3, 1, 5760},
               {700, 4, 2, 2},  // the partial sector is loaded and kept, never cut off
               {4096, 4, 8, 8},   {200000, 4, 1, 391}};
  for (const Case& c : cases) {
    const std::string path = base + "/b" + std::to_string(c.bytes) + ".img";
    ASSERT_TRUE(testsupport::WriteFile(path, std::string(c.bytes, 'b')));
    Boot().SetImageFile(path);
    EXPECT_EQ(Boot().m_emulation, c.emulation) << c.bytes;
    EXPECT_EQ(Boot().m_dwSectorCount, c.sectorCount) << c.bytes;
    EXPECT_EQ(Boot().GetImageSectors(), c.imageSectors) << c.bytes;
    EXPECT_EQ(Boot().m_dwLoadSegment, 0x7C0u);
    ASSERT_NE(BootNode(), nullptr);
    EXPECT_EQ(BootNode()->owner, static_cast<void*>(&Boot()));
    EXPECT_EQ(FteLength(BootNode()), c.imageSectors * 512) << c.bytes;
    EXPECT_EQ(BootNode()->flags & FTE_SLOWSOURCE, 0u);
  }
  EXPECT_EQ(Boot().GetDescription(), "Bootimage from file " + base + "/b200000.img.");
  // A file that is gone counts no sectors; no source takes the boot node away.
  ASSERT_EQ(unlink((base + "/b200000.img").c_str()), 0);
  EXPECT_EQ(Boot().GetImageSectors(), 0u);
  Boot().ClearSource();
  EXPECT_EQ(BootNode(), nullptr);
  EXPECT_EQ(Boot().GetDescription(), "undefined");
  // Settings that go take their boot node with them: nothing keeps pointing at them.
  {
    CBootImageInfo other;
    other.SetImageFile(base + "/b4096.img");
    ASSERT_NE(BootNode(), nullptr);
  }
  EXPECT_EQ(BootNode(), nullptr);
}

// A 1,000,000-sector FAT16 partition as an emulated hard disk: the master boot record with one active entry
// over the partition's own sectors, 15,872 zero bytes, then the partition with its boot sector fitted to the
// emulated geometry.
TEST_F(BootImageTest, PartitionBecomesAnEmulatedHardDisk) {
  const std::string part = base + "/part.img";
  ASSERT_TRUE(MakeFat16Partition(part, 1000000));
  ASSERT_TRUE(Boot().SetDriveSource(part));
  EXPECT_EQ(Boot().m_emulation, 4);
  EXPECT_EQ(Boot().m_systemType, 6);
  EXPECT_TRUE(Boot().m_bMbr);
  EXPECT_EQ(Boot().GetImageSectors(), 1000032u);
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_EQ(FteLength(BootNode()), 1000032ull * 512);
  EXPECT_EQ(BootNode()->flags & FTE_SLOWSOURCE, 0u);
  EXPECT_EQ(Boot().GetDescription(), "488 MByte copy of drive " + part);

  int fd = 0;
  ASSERT_TRUE(Boot().Open(&fd));
  std::string head(16384 + 1024, '\xCC');
  ASSERT_EQ(Boot().Read(head.data(), 4096), 4096u);
  ASSERT_EQ(Boot().Read(head.data() + 4096, DWORD(head.size() - 4096)), head.size() - 4096);
  Boot().Close();
  EXPECT_EQ(head.substr(151, 37), "Molvantix CD-ROM Boot Loader v1.00\r\n\n");
  EXPECT_EQ(Get16(head, 510), 0xAA55u);
  const std::string e = head.substr(446, 16);
  EXPECT_EQ(BYTE(e[0]), 0x80);
  EXPECT_EQ(BYTE(e[4]), 6);
  EXPECT_EQ(Get32(e, 8), 32u);
  EXPECT_EQ(Get32(e, 12), 1000000u);  // the partition's sectors, within the disk
  EXPECT_EQ(BYTE(e[7]) | (BYTE(e[6]) & 0xC0) << 2, 488);
  EXPECT_EQ(head.substr(512, 16384 - 512), std::string(16384 - 512, '\0'));
  const std::string bs = head.substr(16384, 512);
  EXPECT_EQ(Get16(bs, 24), 32u);
  EXPECT_EQ(BYTE(bs[26]), 64);
  EXPECT_EQ(BYTE(bs[27]), 0);
  EXPECT_EQ(Get32(bs, 28), 32u);
  EXPECT_EQ(BYTE(bs[36]), 0x80);
  EXPECT_EQ(bs.substr(54, 8), "FAT16   ");
}

// A partition of more than 4 GiB (possible on a DVD) keeps its whole size in the boot node and the
// partition entry.
TEST_F(BootImageTest, PartitionBeyondFourGibibytes) {
  const std::string part = base + "/big.img";
  const unsigned sectors = 10u * 1024 * 1024;  // 5 GiB, sparse
  ASSERT_TRUE(MakeFat16Partition(part, sectors));
  ASSERT_TRUE(Boot().SetDriveSource(part));
  EXPECT_EQ(Boot().GetImageSectors(), sectors + 32ull);
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_EQ(FteLength(BootNode()), (sectors + 32ull) * 512);
  EXPECT_EQ(Boot().GetDescription(), "5120 MByte copy of drive " + part);
  int fd = 0;
  ASSERT_TRUE(Boot().Open(&fd));
  std::string head(512, '\0');
  ASSERT_EQ(Boot().Read(head.data(), 512), 512u);
  Boot().Close();
  EXPECT_EQ(Get32(head, 446 + 12), sectors);
}

TEST(BootMbr, LoaderBytesAreThoseOfItsSource) {
  TESSARO_REQUIRE_TOOL("nasm");
  const std::string dir = testsupport::MakeTempDir("mbr");
  int status = -1;
  const std::string log = Capture({"nasm", "-f", "bin", "-o", dir + "/loader.bin", TESSARO_MBR_LOADER_ASM}, &status);
  ASSERT_EQ(status, 0) << log;
  const std::string assembled = testsupport::ReadFile(dir + "/loader.bin");
  ASSERT_EQ(assembled.size(), 446u);
  BYTE mbr[512];
  BuildBootMbr(1000, 6, mbr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mbr), 446), assembled);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mbr) + 189, 23), "invalid partition table");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mbr) + 213, 30), "error loading operating system");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mbr) + 244, 19), "no operating system");
}

TEST(BootMbr, EndCylinderAndTypesThatArePatched) {
  BYTE mbr[512];
  // A disk of exactly one cylinder (2016 + 32 sectors) ends in cylinder 0.
  BuildBootMbr(2016, 11, mbr);
  EXPECT_EQ(mbr[453], 0);
  EXPECT_EQ(mbr[452], 0x20);
  EXPECT_EQ(mbr[451], 63);
  // Beyond 1024 cylinders the end stays at the last one the field can hold.
  BuildBootMbr(4000000, 12, mbr);
  EXPECT_EQ(mbr[453], 0xFF);
  EXPECT_EQ(mbr[452], 0xE0);
  struct Case {
    BYTE type;
    int driveByte;  // -1: the sector stays as it is
  } cases[] = {{1, 36}, {4, 36}, {6, 36}, {7, 36}, {11, 64}, {12, -1}, {0x83, -1}};
  for (const Case& c : cases) {
    std::vector<BYTE> s(512, 0x11);
    PatchPartitionBootSector(s.data(), s.size(), c.type);
    if (c.driveByte < 0) {
      EXPECT_EQ(s, std::vector<BYTE>(512, 0x11)) << int(c.type);
      continue;
    }
    EXPECT_EQ(s[24], 32) << int(c.type);
    EXPECT_EQ(s[26], 64);
    EXPECT_EQ(s[27], 0x11);
    EXPECT_EQ(s[28], 32);
    EXPECT_EQ(s[size_t(c.driveByte)], 0x80);
  }
}

// A partition that is no hard disk goes onto the disc as it is, and is read as a slow source; a drive that
// shrank after it was chosen gives zeros, never stale bytes.
TEST_F(BootImageTest, FloppyPartitionUnchangedAndShortReadsZeroFilled) {
  std::string floppy(2880 * 512, 'f');
  floppy.replace(0, 512, std::string(512, '\0'));
  floppy[19] = char(2880 & 0xFF);
  floppy[20] = char(2880 >> 8);
  floppy[21] = char(0xF0);
  floppy[22] = 9;
  std::memcpy(&floppy[54], "FAT12   ", 8);
  const std::string path = base + "/floppy.img";
  ASSERT_TRUE(testsupport::WriteFile(path, floppy));
  ASSERT_TRUE(Boot().SetDriveSource(path));
  EXPECT_EQ(Boot().m_emulation, 2);
  EXPECT_FALSE(Boot().m_bMbr);
  EXPECT_EQ(Boot().GetImageSectors(), 2880u);
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_NE(BootNode()->flags & FTE_SLOWSOURCE, 0u);
  EXPECT_EQ(Boot().GetDescription(), "1440 KByte copy of drive " + path);
  EXPECT_EQ(ReadBootImage(Boot()), floppy);

  ASSERT_EQ(truncate(path.c_str(), 1000), 0);
  int fd = 0;
  ASSERT_TRUE(Boot().Open(&fd));
  std::string out(4096, '\xCC');
  ASSERT_EQ(Boot().Read(out.data(), 4096), 4096u);
  EXPECT_EQ(out.substr(0, 1000), floppy.substr(0, 1000));
  EXPECT_EQ(out.substr(1000), std::string(3096, '\0'));
  Boot().Close();
}

TEST_F(BootImageTest, UnreadableDriveChangesNothing) {
  const std::string img = base + "/a.img";
  ASSERT_TRUE(testsupport::WriteFile(img, std::string(4096, 'a')));
  Boot().SetImageFile(img);
  ASSERT_TRUE(testsupport::WriteFile(base + "/empty", ""));
  ASSERT_EQ(mkfifo((base + "/fifo").c_str(), 0600), 0);
  for (const std::string& drive : {base + "/empty", base + "/fifo", base + "/missing", std::string()}) {
    EXPECT_FALSE(Boot().SetDriveSource(drive)) << drive;
    EXPECT_EQ(Boot().m_nSourceKind, BOOT_SOURCE_FILE);
    EXPECT_EQ(Boot().m_strImagePath, img);
    ASSERT_NE(BootNode(), nullptr);
    EXPECT_EQ(BootNode()->owner, static_cast<void*>(&Boot()));
  }
}

TEST_F(BootImageTest, DescriptionOfAPartitionInKilobytesOrMegabytes) {
  struct Case {
    LONGLONG sectors;
    const char* text;
  } cases[] = {{20000, "10000 KByte copy of drive /dev/sdd1"}, {20480, "10 MByte copy of drive /dev/sdd1"},
               {0x4FFF, "10239 KByte copy of drive /dev/sdd1"}};
  CBootImageInfo info;
  info.m_nSourceKind = BOOT_SOURCE_PARTITION;
  info.m_strDrive = "/dev/sdd1";
  for (const Case& c : cases) {
    info.m_driveSectors = c.sectors;
    EXPECT_EQ(info.GetDescription(), c.text);
  }
}

// A drive root dropped on a bootable project becomes its boot partition; a file, two drives or a drive that
// cannot be read are left to the ordinary drop.
TEST_F(BootImageTest, DropOfADriveRoot) {
  const std::string root = base + "/sysroot";
  ASSERT_EQ(system(("mkdir -p '" + root + "/sys/block/sde/sde1' '" + root + "/proc/self' '" + root + "/dev' '" +
                    base + "/media/stick'").c_str()),
            0);
  ASSERT_TRUE(testsupport::WriteFile(root + "/sys/block/sde/removable", "1\n"));
  ASSERT_TRUE(testsupport::WriteFile(root + "/sys/block/sde/sde1/partition", "1\n"));
  ASSERT_TRUE(testsupport::WriteFile(root + "/sys/block/sde/sde1/size", "40000\n"));
  ASSERT_TRUE(testsupport::WriteFile(root + "/proc/self/mountinfo",
                                     "30 1 8:65 / " + base + "/media/stick rw - vfat /dev/sde1 rw\n"));
  ASSERT_TRUE(MakeFat16Partition(root + "/dev/sde1", 40000));
  RawDiskSetSystemRoot(root);

  auto drag = [&](std::vector<std::string> names) {
    auto d = std::make_unique<CDragInfo>();
    d->Create(UINT(names.size()), DRAG_KIND_FILES);
    for (size_t i = 0; i < names.size(); ++i) {
      WIN32_FIND_DATA r{};
      std::snprintf(r.cFileName, sizeof r.cFileName, "%s", names[i].c_str());
      r.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
      d->SetFile(r, int(i));
    }
    return d;
  };
  const std::string stick = base + "/media/stick";
  EXPECT_FALSE(CheckBootDrop(drag({"file.txt"}).get()));
  EXPECT_FALSE(CheckBootDrop(drag({stick, stick}).get()));
  EXPECT_FALSE(CheckBootDrop(drag({"/"}).get()));  // not a drive of the list
  EXPECT_FALSE(DoBootDrop(&Boot(), drag({stick, stick}).get()));
  EXPECT_EQ(Boot().m_nSourceKind, BOOT_SOURCE_NONE);
  auto one = drag({stick + "/"});
  EXPECT_TRUE(CheckBootDrop(one.get()));
  EXPECT_TRUE(DoBootDrop(&Boot(), one.get()));
  EXPECT_EQ(Boot().m_nSourceKind, BOOT_SOURCE_PARTITION);
  EXPECT_EQ(Boot().m_strDrive, root + "/dev/sde1");
  EXPECT_EQ(Boot().GetImageSectors(), 40032u);
  RawDiskSetSystemRoot("");
}

// A partition source goes into the project as its device and comes back with the drive's size read again;
// an older project's drive letter maps onto the drive list.
TEST_F(BootImageTest, PartitionSourceThroughTheProjectFile) {
  const std::string part = base + "/part.img";
  ASSERT_TRUE(MakeFat16Partition(part, 30000));
  ASSERT_TRUE(testsupport::WriteFile(base + "/a.txt", "a"));
  ASSERT_TRUE(Boot().SetDriveSource(part));
  const std::string project = base + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n"));
  ASSERT_TRUE(job->Save(project.c_str()));
  const std::string text = testsupport::ReadFile(project);
  EXPECT_NE(text.find("TORITO\nPARTITION=" + part + "\nLOADADDRESS=7c0\nSECTORCOUNT=1\nEMULATION=4\nOS=0\n/TORITO\n"),
            std::string::npos)
      << text;

  job->Discard();
  delete job;
  IsoFmtReset();
  job = new CCDJobFSys();
  job->Create("Data");
  job->Init(nullptr, nullptr, FindProjectType("BOOT"), JOBMODE_NEW);
  job->New();
  ScopedScriptedMessages messages;
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  EXPECT_EQ(Boot().m_nSourceKind, BOOT_SOURCE_PARTITION);
  EXPECT_EQ(Boot().m_strDrive, part);
  EXPECT_EQ(Boot().GetImageSectors(), 30032u);
  ASSERT_NE(BootNode(), nullptr);
  EXPECT_EQ(FteLength(BootNode()), 30032ull * 512);
  EXPECT_EQ(BootNode()->owner, static_cast<void*>(&Boot()));

  // "PARTITION=C": the first drive after the floppy letters.
  const std::string root = base + "/sysroot";
  ASSERT_EQ(system(("mkdir -p '" + root + "/sys/block/sdf' '" + root + "/dev'").c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(root + "/sys/block/sdf/size", "30000\n"));
  ASSERT_TRUE(MakeFat16Partition(root + "/dev/sdf", 30000));
  RawDiskSetSystemRoot(root);
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\n\n[ISO9660]\nTORITO\nPARTITION=C\n/TORITO\n"));
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  EXPECT_EQ(Boot().m_strDrive, root + "/dev/sdf");
  EXPECT_EQ(Boot().GetImageSectors(), 30032u);
  RawDiskSetSystemRoot("");
}

// The emulated disk of a real FAT16 partition as outside tools read it: sfdisk finds the partition with its
// own sector count, and fsck.fat accepts the patched partition at its offset.
TEST_F(BootImageTest, EmulatedDiskReadByPartitionAndFatTools) {
  TESSARO_REQUIRE_TOOL("mkfs.fat");
  TESSARO_REQUIRE_TOOL("fsck.fat");
  TESSARO_REQUIRE_TOOL("sfdisk");
  const std::string part = base + "/fat16.img";
  int status = -1;
  Capture({"mkfs.fat", "-F", "16", "-s", "1", "-C", part, "4200"}, &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(Boot().SetDriveSource(part));
  const std::string disk = ReadBootImage(Boot());
  ASSERT_EQ(disk.size(), 8432u * 512);
  ASSERT_TRUE(testsupport::WriteFile(base + "/disk.img", disk));
  std::string table = Capture({"sfdisk", "-d", base + "/disk.img"}, &status);
  EXPECT_EQ(status, 0) << table;
  table.erase(std::remove(table.begin(), table.end(), ' '), table.end());
  EXPECT_NE(table.find("start=32,size=8400,type=6,bootable"), std::string::npos) << table;
  ASSERT_TRUE(testsupport::WriteFile(base + "/atoffset.img", disk.substr(16384)));
  const std::string fsck = Capture({"fsck.fat", "-n", base + "/atoffset.img"}, &status);
  EXPECT_EQ(status, 0) << fsck;
}

}  // namespace
