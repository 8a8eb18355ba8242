/*
 * Serves a block device or a regular file as a read-only run of bytes and works out from its first
 * sector how it would boot. RawDiskOpen yields a descriptor that carries all the state between
 * calls, and RawDiskClose must end it. RawDiskRead moves the file position, while the sector
 * probes use pread and leave it alone, so they may come before or between reads. The boot
 * information joins three sources: the decoded first sector, the measured size and the type byte
 * in the parent disk's partition table.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rawdisk.h"

namespace {

// All or nothing: short reads are continued, and reaching the end before bytes have come counts as
// failure. A file of fewer than 512 bytes therefore has no readable first sector.
bool ReadAt(int fd, void* buffer, size_t bytes, off_t at) {
  size_t done = 0;
  while (done < bytes) {
    ssize_t k = ::pread(fd, static_cast<char*>(buffer) + done, bytes - done, at + off_t(done));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    done += size_t(k);
  }
  return true;
}

// A block device reports no size in st_size, so the kernel is asked for it. 0 means unknown, and
// the caller then falls back on the sector count in the boot sector.
ULONGLONG DriveBytes(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) return ULONGLONG(st.st_size);
  uint64_t bytes = 0;
  if (S_ISBLK(st.st_mode) && ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
  return 0;
}

// The partition type byte of a primary partition, from its disk's master boot record. 0 when the device is
// not a primary partition or its disk cannot be read.
BYTE PartitionTypeFromDisk(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return 0;
  char sys[96];
  std::snprintf(sys, sizeof sys, "/sys/dev/block/%u:%u", major(st.st_rdev), minor(st.st_rdev));
  char number[16] = {};
  const CString partitionFile = CString(sys) + "/partition";
  if (FILE* f = std::fopen(partitionFile.c_str(), "re")) {
    if (!std::fgets(number, sizeof number, f)) number[0] = 0;
    std::fclose(f);
  }
  const int index = std::atoi(number);
  // A whole disk has no "partition" file, which leaves index at 0. Only partitions 1 to 4 have an
  // entry in the master boot record; logical ones start at 5.
  if (index < 1 || index > 4) return 0;
  char parent[PATH_MAX];
  // The /sys/dev/block entry is a link, and the folder above its target is the disk's. The name
  // keeps its slash, so "/sda" makes "/dev/sda".
  if (!realpath((CString(sys) + "/..").c_str(), parent)) return 0;
  const char* name = std::strrchr(parent, '/');
  if (!name) return 0;
  const CString disk = CString("/dev") + name;
  int d = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (d < 0) return 0;
  BYTE mbr[512];
  struct stat ds;
  const bool ok = fstat(d, &ds) == 0 && S_ISBLK(ds.st_mode) && ReadAt(d, mbr, sizeof mbr, 0);
  ::close(d);
  if (!ok || mbr[510] != 0x55 || mbr[511] != 0xAA) return 0;
  // The table starts at byte 446 with 16 bytes per entry and the type at offset 4: partition 2
  // reads byte 446 + 16 + 4 = 466.
  return mbr[446 + 16 * (index - 1) + 4];
}

}  // namespace

// O_NONBLOCK keeps the open from waiting for a FIFO's writer; it is taken off again once the kind
// of file is known.
int RawDiskOpen(const char* device) {
  if (!device || !*device) return -1;
  int fd = ::open(device, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) {
    ::close(fd);
    // Set after close, which may itself change errno.
    errno = EINVAL;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

BOOL RawDiskRead(int handle, void* buffer, DWORD bytes, DWORD* bytesRead) {
  DWORD done = 0;
  if (bytesRead) *bytesRead = 0;
  if (handle < 0 || !buffer) return FALSE;
  while (done < bytes) {
    ssize_t k = ::read(handle, static_cast<char*>(buffer) + done, bytes - done);
    if (k < 0 && errno == EINTR) continue;
    // Bytes that came before the error have already moved the position, though the count stays 0,
    // so the same read cannot simply be repeated.
    if (k < 0) return FALSE;
    if (k == 0) break;
    done += DWORD(k);
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

void RawDiskClose(int handle) {
  if (handle >= 0) ::close(handle);
}

BOOL RawDiskIsReadable(int handle) {
  BYTE sector[512];
  return handle >= 0 && ReadAt(handle, sector, sizeof sector, 0);
}

BootSectorInfo DecodeBootSector(const BYTE* b, LONGLONG driveSectors) {
  BootSectorInfo info;
  // Little-endian: the bytes 0x40 0x0B give 0x0B40 = 2880. A zero here sends the reader to the
  // 32-bit field.
  info.bpbSectors = LONGLONG(b[19] | (b[20] << 8));
  if (info.bpbSectors == 0) info.bpbSectors = LONGLONG(ULONG(b[32]) | ULONG(b[33]) << 8 | ULONG(b[34]) << 16 | ULONG(b[35]) << 24);
  info.mediaByte = b[21];
  // A zero 16-bit FAT size marks the FAT32 layout, whose type text is at 82 instead of 54. A
  // sector of zeros passes this test as well and gets type 11, so only the fat flag tells whether
  // it is a FAT volume.
  const bool fat32 = b[22] == 0 && b[23] == 0;
  info.systemType = fat32 ? 11 : (b[57] == '1' && b[58] == '6') ? 6 : 1;
  info.fat = b[510] == 0x55 && b[511] == 0xAA && std::memcmp(b + (fat32 ? 82 : 54), "FAT", 3) == 0;
  // The measured size goes before the one in the sector. For media 0xF9 and 0xF0 it must match a
  // floppy exactly: 2880 sectors give emulation 2, 3000 give 0.
  const LONGLONG sectors = driveSectors > 0 ? driveSectors : info.bpbSectors;
  switch (info.mediaByte) {
    case 0xF8: info.emulation = 4; break;
    case 0xF9: info.emulation = sectors == 2400 ? 1 : 0; break;
    case 0xF0: info.emulation = sectors == 2880 ? 2 : sectors == 5760 ? 3 : 0; break;
    default: info.emulation = 0;
  }
  return info;
}

BOOL RawDiskGetBootInfo(int handle, LONGLONG* sectors, BYTE* emulation, BYTE* mediaByte, BYTE* systemType) {
  BYTE sector[512];
  if (sectors) *sectors = -1;
  if (handle < 0 || !ReadAt(handle, sector, sizeof sector, 0)) return FALSE;
  const LONGLONG driveSectors = LONGLONG(DriveBytes(handle) / 512);
  const BootSectorInfo info = DecodeBootSector(sector, driveSectors);
  const BYTE fromDisk = PartitionTypeFromDisk(handle);
  if (sectors) *sectors = driveSectors > 0 ? driveSectors : info.bpbSectors;
  if (emulation) *emulation = info.emulation;
  if (mediaByte) *mediaByte = info.mediaByte;
  // A type from the partition table overrides the one guessed from the sector; 0 means there was
  // none, as with a regular file.
  if (systemType) *systemType = fromDisk ? fromDisk : info.systemType;
  if (sectors && *sectors <= 0) *sectors = -1;
  // Without a sectors pointer, a readable first sector is enough for success; with one, a size
  // must be known too.
  return sectors ? *sectors > 0 : TRUE;
}
