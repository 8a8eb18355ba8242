// The El Torito settings of a data disc: where the boot image comes from (an image file or a partition
// of a drive), how the boot catalogue presents it, and the source that delivers its bytes when the disc is
// built. The data-disc job owns one; the boot properties sheet edits a copy.
#pragma once

#include "SourcePlace.h"
#include "wintypes.h"

class CDragInfo;

enum : int { BOOT_SOURCE_NONE = 0, BOOT_SOURCE_FILE = 1, BOOT_SOURCE_PARTITION = 2 };

// Bytes of the emulated hard disk in front of a partition: the master boot record and 31 zero sectors.
inline constexpr ULONGLONG kBootPartitionOffset = 32 * 512;

class CBootImageInfo {
 public:
  CBootImageInfo() = default;
  // A boot node of the formatter that still names this record goes with it.
  ~CBootImageInfo();
  CBootImageInfo(const CBootImageInfo&) = delete;
  CBootImageInfo& operator=(const CBootImageInfo&) = delete;
  // Every setting of other (and the image file as noted), not its open source.
  void CopySettings(const CBootImageInfo& other);

  int m_nSourceKind = BOOT_SOURCE_NONE;
  CString m_strImagePath;      // image file
  CString m_strDrive;          // partition: its device (/dev/sdb1) or a file holding its bytes
  LONGLONG m_driveSectors = 0;  // partition: its size in 512-byte sectors
  BOOL m_bMbr = FALSE;         // partition: the master boot record and 31 zero sectors precede it
  BYTE m_platform = 1;         // list index + 1: 1 "Intel x86", 2 "Macintosh", 3 "PPC"
  BYTE m_systemType = 6;       // partition type of the image's partition
  BYTE m_emulation = 4;        // 0 none, 1 1.2 MB, 2 1.44 MB, 3 2.88 MB floppy, 4 hard disk
  DWORD m_dwSectorCount = 1;   // 512-byte sectors the BIOS loads, 0..0xFFFF
  DWORD m_dwLoadSegment = 0x7C0;

  CString GetImagePath() const { return m_strImagePath; }
  // Notes the file the image path leads to now (when it is chosen or its project is read): only that file,
  // or one saved anew where the path resolved to then, is read for the disc (IsSourceFileAsNoted).
  void NoteImageFile() { imageNoted_ = NoteSourceFile(m_strImagePath); }
  const NotedSourceFile& NotedImage() const { return imageNoted_; }
  // The image file was another one when the project was saved (device, inode, when it was noted).
  void KeepNotedImage(ULONGLONG device, ULONGLONG inode, int64_t notedAt) {
    imageNoted_.added.device = device;
    imageNoted_.added.inode = inode;
    imageNoted_.notedAt = notedAt;
    imageNoted_.path = m_strImagePath;
  }
  void KeepEarlierImageNote(int64_t notedAt) {
    if (imageNoted_.added.inode != 0 && notedAt < imageNoted_.notedAt) imageNoted_.notedAt = notedAt;
  }
  // The last Open refused the image file: the path leads to another file than the one noted.
  // 0, or why the image file was refused (a SourceCheck).
  int WasImageReplaced() const { return imageReplaced_; }
  // The link another user may change that the image file's path went through (when that refused it).
  const RefusedLink& RefusedImageLink() const { return imageLink_; }
  // The boot image's size in 512-byte sectors: an image file's size (a partial last sector counts; 0 when
  // the file cannot be read), a partition's sectors (plus 32 with the master boot record), else 0.
  ULONGLONG GetImageSectors() const;
  // "Bootimage from file %s.", "%d KByte copy of drive %s", "%d MByte copy of drive %s" or "undefined".
  CString GetDescription() const;

  // The image file becomes the source: emulation and sector count follow its size (the floppy sizes give
  // the floppy emulations). Registers the settings.
  void SetImageFile(const CString& path);
  // The partition of the drive becomes the source, with its emulation and partition type as the drive
  // says. FALSE, with nothing changed, when the drive cannot be opened or read.
  BOOL SetDriveSource(const CString& drive);
  // Reads the size and partition type of the stored drive again (a project opened on this machine).
  BOOL RefreshDrive();
  // No boot image. Registers the settings.
  void ClearSource();
  // Registers the settings with the formatter as the volume's boot node (none without a source) and lays
  // the current job out again.
  void UpdateBootImage();

  // The boot image's bytes while the disc is built. Open gives *fd = -1: the data always comes through Read,
  // which fills the whole request (a source that ends early is zero-filled) or returns 0 on a read error.
  BOOL Open(int* fd);
  DWORD Read(char* buffer, DWORD bytes);
  void Close();

 private:
  NotedSourceFile imageNoted_;  // not saved: noted again when the project is read
  int imageReplaced_ = 0;
  RefusedLink imageLink_;
  int fd_ = -1;
  ULONGLONG position_ = 0;
  BYTE mbr_[512] = {};
};

// The El Torito sector count and emulation of an image file of the size.
void BootImageFileRules(ULONGLONG size, DWORD& sectorCount, BYTE& emulation);
// An image file's size in 512-byte sectors, a partial last sector counted; 0 when it is no readable file.
ULONGLONG BootImageFileSectors(const CString& path);
// A drive's boot values as its first sector and the system give them: its size in 512-byte sectors, the
// emulation and the partition's system type. FALSE when the drive cannot be opened or read.
BOOL ReadBootDrive(const CString& drive, LONGLONG& sectors, BYTE& emulation, BYTE& systemType);

// The boot image as the formatter's volume takes it.
struct BootImagePlacement {
  BYTE platform = 1;  // El Torito platform id + 1
  BYTE systemType = 6;
  BYTE emulation = 4;
  DWORD sectorCount = 1;
  DWORD loadSegment = 0x7C0;
  ULONGLONG bytes = 0;      // the image's whole length (above 4 GiB too)
  bool slowSource = false;  // read from its drive while the disc is written
  void* owner = nullptr;    // delivers the image's bytes
};
// Replaces the formatter's boot image by image (null: only removes it); FALSE when there is no volume.
BOOL SetFormatterBootImage(const BootImagePlacement* image);

// The master boot record in front of a partition of partitionSectors sectors of the system type: the loader,
// its texts and one active entry from sector 32 over the partition (64 heads of 32 sectors).
void BuildBootMbr(ULONGLONG partitionSectors, BYTE systemType, BYTE out[512]);
// Makes the partition's boot sector fit the emulated disk: 32 sectors per track, 64 heads, 32 hidden
// sectors and drive 0x80 (types 1, 4, 6, 7 and 11; others stay as they are). sector holds bytes bytes.
void PatchPartitionBootSector(BYTE* sector, size_t bytes, BYTE systemType);

// The drop of a drive root on a bootable project: one item, the root of a mounted drive that can be read.
BOOL CheckBootDrop(const CDragInfo* drag);
// Makes the dropped drive the boot source; FALSE when the drop is no such drive (the ordinary drop goes on).
BOOL DoBootDrop(CBootImageInfo* info, const CDragInfo* drag);
// The device mounted at a mount point, empty when none.
CString BootDriveOfMountPoint(const CString& mountPoint);
