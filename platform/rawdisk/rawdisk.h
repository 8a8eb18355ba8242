// Raw sector access to the partition that a bootable data disc copies. A "drive" is named by its device node
// (/dev/sdb1) or by a file holding a partition's bytes; devices are opened read-only and never written.
// One drive is open at a time; reads go forward from the start of the drive.
#pragma once

#include <vector>

#include "wintypes.h"

// Opens the drive for reading: a block device or a regular file, opened without blocking on anything
// else (a FIFO or character device is refused). The descriptor, or -1.
int RawDiskOpen(const char* device);
// Reads up to bytes from the current position. *bytesRead receives what was read: less than bytes only at
// the end of the drive. FALSE on a read error (then *bytesRead is 0).
BOOL RawDiskRead(int handle, void* buffer, DWORD bytes, DWORD* bytesRead);
void RawDiskClose(int handle);
// The drive's first sector can be read.
BOOL RawDiskIsReadable(int handle);
// What the drive's first sector and its partition entry say: sectors (the drive's size in 512-byte
// sectors; -1 when the first sector cannot be read), the El Torito emulation (0 none, 1 to 3 floppies,
// 4 hard disk), the BPB media byte and the partition type byte. FALSE when the first sector cannot be read.
BOOL RawDiskGetBootInfo(int handle, LONGLONG* sectors, BYTE* emulation, BYTE* mediaByte, BYTE* systemType);

// Decoding of a first sector (512 bytes) as RawDiskGetBootInfo and RawDiskIsReadable do it.
struct BootSectorInfo {
  LONGLONG bpbSectors = 0;  // the BPB's total sectors (16-bit field, else the 32-bit one)
  BYTE mediaByte = 0;
  BYTE systemType = 1;  // 11 FAT32, 6 FAT16, else 1
  BYTE emulation = 0;
  bool fat = false;  // 0x55 0xAA and "FAT" where the layout puts the file-system type
};
BootSectorInfo DecodeBootSector(const BYTE* sector, LONGLONG driveSectors);

// A drive of the machine offered as a boot source: partitions and unpartitioned disks that are not
// optical drives.
struct RawDrive {
  CString device;      // the path opened: /dev/sdb1 (below the system root when one is set)
  CString name;        // the device's name as shown: /dev/sdb1
  CString label;       // volume label, empty when unknown
  CString fileSystem;  // from the mount table, empty when not mounted
  CString mountPoint;  // empty when not mounted
  bool removable = false;
  ULONGLONG bytes = 0;
};
std::vector<RawDrive> RawDiskListDrives();
// Where the drive list looks: "/sys", "/proc/self/mountinfo" and "/dev" below root ("" = the machine's);
// the devices it names are then below root too.
void RawDiskSetSystemRoot(const CString& root);
// The drive that a project's one-letter drive name means: A: and B: are the floppy drives /dev/fd0 and
// /dev/fd1, C: onwards the other drives of the list in order. Empty when there is no such drive.
CString RawDiskDriveForLetter(char letter);
