// The raw-disk layer on files standing in for partitions, and the drive list on a made-up system tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "TestEnv.h"
#include "rawdisk.h"

namespace {

// Builds a boot sector holding just the fields the decoder looks at. fatSectors also picks the
// layout: zero puts the type text at 82 as in FAT32, any other value at 54, which mirrors the
// decoder's own test.
std::string Sector(BYTE media, unsigned total16, unsigned total32, unsigned fatSectors, const char* fsType) {
  std::string s(512, '\0');
  s[19] = char(total16 & 0xFF);
  s[20] = char(total16 >> 8);
  s[21] = char(media);
  s[22] = char(fatSectors & 0xFF);
  s[23] = char(fatSectors >> 8);
  // Lowest byte first: 1000000 is 0x000F4240 and is stored as 40 42 0F 00.
  for (int i = 0; i < 4; ++i) s[32 + i] = char(total32 >> (8 * i));
  std::memcpy(&s[fatSectors ? 54 : 82], fsType, std::strlen(fsType));
  s[510] = char(0x55);
  s[511] = char(0xAA);
  return s;
}

// Each floppy size has its own emulation number, and the 3000-sector case shows that media byte
// 0xF0 alone is not enough. The sector of zeros expects type 11 because its FAT size is zero, yet
// fat must be false.
TEST(RawDisk, BootSectorDecoding) {
  struct Case {
    const char* what;
    std::string sector;
    LONGLONG driveSectors;
    LONGLONG bpbSectors;
    BYTE emulation, systemType;
    bool fat;
  } cases[] = {
      {"1.2 MB floppy", Sector(0xF9, 2400, 0, 7, "FAT12   "), 2400, 2400, 1, 1, true},
      {"1.44 MB floppy", Sector(0xF0, 2880, 0, 9, "FAT12   "), 2880, 2880, 2, 1, true},
      {"2.88 MB floppy", Sector(0xF0, 5760, 0, 9, "FAT12   "), 5760, 5760, 3, 1, true},
      {"odd-sized 0xF0 medium", Sector(0xF0, 3000, 0, 9, "FAT12   "), 3000, 3000, 0, 1, true},
      {"FAT16 partition", Sector(0xF8, 0, 1000000, 245, "FAT16   "), 1000000, 1000000, 4, 6, true},
      {"FAT32 partition", Sector(0xF8, 0, 2000000, 0, "FAT32   "), 2000000, 2000000, 4, 11, true},
      {"not a FAT volume", std::string(512, '\0'), 100, 0, 0, 11, false},
  };
  for (const Case& c : cases) {
    // The decoder reads up to byte 511, so every sector in the table has to be 512 bytes long.
    BootSectorInfo info = DecodeBootSector(reinterpret_cast<const BYTE*>(c.sector.data()), c.driveSectors);
    EXPECT_EQ(info.bpbSectors, c.bpbSectors) << c.what;
    EXPECT_EQ(info.emulation, c.emulation) << c.what;
    EXPECT_EQ(info.systemType, c.systemType) << c.what;
    EXPECT_EQ(info.fat, c.fat) << c.what;
  }
}

// A file standing in for a partition: its size gives the sectors, reads run forward and a read past the
// end reports only the bytes that came.
TEST(RawDisk, FileServedAsADrive) {
  const std::string dir = testsupport::MakeTempDir("raw");
  std::string bytes = Sector(0xF0, 2880, 0, 9, "FAT12   ");
  // Pads the image to 2880 * 512 = 1,474,560 bytes, so that the file's size agrees with the count
  // in its boot sector.
  bytes.resize(2880 * 512, 'x');
  ASSERT_TRUE(testsupport::WriteFile(dir + "/floppy.img", bytes));
  int fd = RawDiskOpen((dir + "/floppy.img").c_str());
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(RawDiskIsReadable(fd));
  LONGLONG sectors = 0;
  // 9 is no emulation the decoder returns, so a value left unset would show.
  BYTE emulation = 9, media = 0, type = 0;
  ASSERT_TRUE(RawDiskGetBootInfo(fd, &sectors, &emulation, &media, &type));
  EXPECT_EQ(sectors, 2880);
  EXPECT_EQ(emulation, 2);
  EXPECT_EQ(media, 0xF0);
  // A regular file has no partition entry; the type comes from the sector, where FAT12 gives 1.
  EXPECT_EQ(type, 1);
  // 4096 bytes longer than the image, so the second read asks for more than is left.
  std::vector<char> buffer(2880 * 512 + 4096, 'q');
  DWORD got = 0;
  ASSERT_TRUE(RawDiskRead(fd, buffer.data(), 1024, &got));
  EXPECT_EQ(got, 1024u);
  // The two probes above have already read the first sector. That this read still starts at byte 0
  // shows that they left the position alone.
  EXPECT_EQ(std::string(buffer.data(), 512), bytes.substr(0, 512));
  ASSERT_TRUE(RawDiskRead(fd, buffer.data(), DWORD(buffer.size()), &got));
  // The second read goes on where the first stopped: 1,474,560 - 1024 = 1,473,536 bytes.
  EXPECT_EQ(got, bytes.size() - 1024);
  RawDiskClose(fd);
}

TEST(RawDisk, RefusesWhatIsNoDrive) {
  const std::string dir = testsupport::MakeTempDir("raw");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(RawDiskOpen((dir + "/fifo").c_str()), -1);  // returns at once: never waits for a writer
  // A folder can be opened for reading, as can /dev/null; both are turned away by the check of the
  // file's kind, not by the open.
  EXPECT_EQ(RawDiskOpen(dir.c_str()), -1);
  EXPECT_EQ(RawDiskOpen("/dev/null"), -1);
  EXPECT_EQ(RawDiskOpen((dir + "/missing").c_str()), -1);
  EXPECT_EQ(RawDiskOpen(""), -1);
  // An empty file is a regular file, so it opens; the failure comes only when its first sector is
  // read.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/empty", ""));
  int fd = RawDiskOpen((dir + "/empty").c_str());
  ASSERT_GE(fd, 0);
  LONGLONG sectors = 0;
  EXPECT_FALSE(RawDiskIsReadable(fd));
  EXPECT_FALSE(RawDiskGetBootInfo(fd, &sectors, nullptr, nullptr, nullptr));
  // sectors is set to -1 before the read, so the failed call has replaced the 0 above.
  EXPECT_EQ(sectors, -1);
  RawDiskClose(fd);
}

// The drive list: partitions of disks (the disk itself when it has none), optical and empty devices left
// out, labels and mounts joined; one-letter names map onto the list after the floppy letters.
TEST(RawDisk, DriveListOfTheMachine) {
  const std::string root = testsupport::MakeTempDir("sysroot");
  // An ASSERT inside a lambda leaves only the lambda: a failed step is reported, but the test goes
  // on.
  auto mk = [&](const std::string& p) { ASSERT_EQ(system(("mkdir -p '" + root + p + "'").c_str()), 0); };
  auto put = [&](const std::string& p, const std::string& text) { ASSERT_TRUE(testsupport::WriteFile(root + p, text)); };
  // sda has two partitions, sdb none, and sdc will have size 0. sr0 and loop0 are there to be
  // skipped by name.
  for (const char* d : {"/sys/block/sda/sda1", "/sys/block/sda/sda2", "/sys/block/sdb", "/sys/block/sr0",
                        "/sys/block/loop0", "/sys/block/sdc", "/proc/self", "/dev/disk/by-label"})
    mk(d);
  put("/sys/block/sda/removable", "0\n");
  put("/sys/block/sda/sda1/partition", "1\n");
  put("/sys/block/sda/sda1/size", "1000000\n");
  put("/sys/block/sda/sda2/partition", "2\n");
  put("/sys/block/sda/sda2/size", "2000\n");
  put("/sys/block/sdb/removable", "1\n");
  put("/sys/block/sdb/size", "2880\n");
  put("/sys/block/sdc/removable", "1\n");
  put("/sys/block/sdc/size", "0\n");
  // A size above 0 makes sure that sr0 is left out for its name and not for being empty.
  put("/sys/block/sr0/size", "100\n");
  // The doubled backslash puts the text \040 into the file, the mount table's way of writing a
  // space. The second line has the source proc, which is no device path.
  put("/proc/self/mountinfo", "22 1 8:1 / /media/my\\040stick rw - vfat /dev/sda1 rw\n"
                              "23 1 0:5 / /proc rw - proc proc rw\n");
  // The link's target is never created under the root; the list needs only the last part of the
  // link's text, sdb.
  ASSERT_EQ(symlink("../../sdb", (root + "/dev/disk/by-label/BOOT\\x20DISK").c_str()), 0);
  RawDiskSetSystemRoot(root);
  std::vector<RawDrive> drives = RawDiskListDrives();
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].device, root + "/dev/sda1");
  EXPECT_EQ(drives[0].name, "/dev/sda1");
  EXPECT_EQ(drives[0].mountPoint, "/media/my stick");
  EXPECT_EQ(drives[0].fileSystem, "vfat");
  EXPECT_FALSE(drives[0].removable);
  EXPECT_EQ(drives[0].bytes, 1000000ull * 512);
  EXPECT_EQ(drives[1].device, root + "/dev/sda2");
  EXPECT_EQ(drives[2].device, root + "/dev/sdb");
  EXPECT_EQ(drives[2].label, "BOOT DISK");
  EXPECT_TRUE(drives[2].removable);
  // The tree holds no fd0: floppy letters are answered without the list. A small letter means the
  // same as a capital.
  EXPECT_EQ(RawDiskDriveForLetter('a'), root + "/dev/fd0");
  EXPECT_EQ(RawDiskDriveForLetter('C'), root + "/dev/sda1");
  // C, D and E are sda1, sda2 and sdb; F is past the end of the list and gives an empty path.
  EXPECT_EQ(RawDiskDriveForLetter('E'), root + "/dev/sdb");
  EXPECT_EQ(RawDiskDriveForLetter('F'), "");
  EXPECT_EQ(RawDiskDriveForLetter('1'), "");
  // The root is shared by the process and would otherwise carry over into later tests.
  RawDiskSetSystemRoot("");
}

}  // namespace
