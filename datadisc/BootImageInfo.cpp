/*
 * Turns the chosen boot source, an image file or a partition, into the formatter's boot node and
 * later delivers that node's bytes. The setters store the settings and end in UpdateBootImage,
 * which replaces the node, names this object as its owner and lays the job out again. While the
 * disc is built, Open, Read and Close supply the data in order from the start. For a partition
 * with hard-disk emulation, a master boot record and zero sectors are put in front, and the size,
 * the read position and the patched boot sector all have to agree on that 32-sector lead.
 */
#include "BootImageInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "BootTextIds.h"
#include "CCDJobFSys.h"
#include "DragInfo.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "lumvol.h"
#include "rawdisk.h"

namespace {

// Replaces %d and %s by hand in a single pass. Inserted text is not scanned again, so a path that
// itself contains "%d" comes out unchanged.
CString Format(UINT id, long long number, const CString& text) {
  const CString format = LoadResString(id);
  CString out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      out += std::to_string(number);
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out += text;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

void BootImageFileRules(ULONGLONG size, DWORD& sectorCount, BYTE& emulation) {
  emulation = 4;
  sectorCount = 1;
  // Rounds up to whole sectors, with at least 1 for an empty file: 2048 bytes give 4, 2049 give 5.
  // From 0xFFFF bytes on the count stays 1, which includes the three floppy sizes below.
  if (size < 0xFFFF) sectorCount = std::max<DWORD>(1, DWORD((size + 511) / 512));  // the whole image
  if (size == 1228800) emulation = 1;
  if (size == 1474560) emulation = 2;
  if (size == 2949120) emulation = 3;
}

CBootImageInfo::~CBootImageInfo() {
  Close();
  VOLREC* v = nullptr;
  VIOLATION* violations = nullptr;
  IsoFmtGetVolume(&v, &violations);
  // The owner test matters because several records can exist at once: a discarded copy must not
  // remove the node that belongs to another one. Without the removal the node would keep a pointer
  // to a destroyed owner.
  if (v && v->bootNode && v->bootNode->owner == this) IsoFmtRemoveBootImage(v->bootNode);
}

void CBootImageInfo::CopySettings(const CBootImageInfo& o) {
  m_nSourceKind = o.m_nSourceKind;
  m_strImagePath = o.m_strImagePath;
  imageNoted_ = o.imageNoted_;
  m_strDrive = o.m_strDrive;
  m_driveSectors = o.m_driveSectors;
  m_bMbr = o.m_bMbr;
  m_platform = o.m_platform;
  m_systemType = o.m_systemType;
  m_emulation = o.m_emulation;
  m_dwSectorCount = o.m_dwSectorCount;
  m_dwLoadSegment = o.m_dwLoadSegment;
}

ULONGLONG BootImageFileSectors(const CString& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return (ULONGLONG(st.st_size) + 511) / 512;
}

BOOL SetFormatterBootImage(const BootImagePlacement* image) {
  VOLREC* v = nullptr;
  VIOLATION* violations = nullptr;
  IsoFmtGetVolume(&v, &violations);
  if (!v) return FALSE;
  // The old node goes first, so a volume holds no boot image after a null call and the new image
  // does not meet the previous one.
  if (v->bootNode) IsoFmtRemoveBootImage(v->bootNode);
  if (!image) return TRUE;
  BOOTENTRY e{};
  e.sectorCount = WORD(std::min<DWORD>(image->sectorCount, 0xFFFF));
  e.loadSegment = WORD(image->loadSegment);
  e.emulation = image->emulation;
  e.systemType = image->systemType;
  e.zero = 0;
  e.platform = BYTE(image->platform - 1);
  IsoFmtSetBootCatalog(BYTE(image->platform - 1), "MOLVANTIX");
  // The length parameter is a DWORD, so a 5 GiB image is passed as 0xFFFFFFFF here and gets its
  // real length from FteSetLength below.
  if (IsoFmtAddBootImage(DWORD(std::min<ULONGLONG>(image->bytes, 0xFFFFFFFFULL)), 0, 0, &e, 1) != 0) return TRUE;
  IsoFmtGetVolume(&v, &violations);
  if (v && v->bootNode) {
    FteSetLength(v->bootNode, image->bytes);  // the whole size: a partition can be larger than 4 GiB
    if (image->slowSource) v->bootNode->flags |= FTE_SLOWSOURCE;
    // A plain pointer that keeps nothing alive: the owner has to outlive the node or remove it, as
    // ~CBootImageInfo does.
    v->bootNode->owner = image->owner;
  }
  return TRUE;
}

ULONGLONG CBootImageInfo::GetImageSectors() const {
  if (m_nSourceKind == BOOT_SOURCE_FILE) return BootImageFileSectors(m_strImagePath);
  if (m_nSourceKind == BOOT_SOURCE_PARTITION)
    return m_driveSectors <= 0 ? 0 : ULONGLONG(m_driveSectors) + (m_bMbr ? 32 : 0);
  return 0;
}

CString CBootImageInfo::GetDescription() const {
  if (m_nSourceKind == BOOT_SOURCE_FILE) return Format(IDS_BOOT_FROM_FILE, 0, m_strImagePath);
  if (m_nSourceKind == BOOT_SOURCE_PARTITION) {
    const ULONGLONG n = GetImageSectors();
    // 0x4FFF is 20479 sectors. That many still show as 10239 KByte (two sectors each), while 20480
    // show as 10 MByte (2048 sectors each).
    if (n > 0x4FFF) return Format(IDS_BOOT_DRIVE_COPY_MB, (long long)(n / 2048), m_strDrive);
    return Format(IDS_BOOT_DRIVE_COPY_KB, (long long)(n / 2), m_strDrive);
  }
  return LoadResString(IDS_BOOT_UNDEFINED);
}

void CBootImageInfo::SetImageFile(const CString& path) {
  m_strImagePath = path;
  // Has to follow the path assignment, since the note is taken from m_strImagePath.
  NoteImageFile();
  m_platform = 1;
  struct stat st;
  // A path that is no regular file is passed as 0xFFFF bytes, which gives sector count 1 and
  // matches no floppy size.
  BootImageFileRules(!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? ULONGLONG(st.st_size)
                                                                                       : 0xFFFFULL,
                     m_dwSectorCount, m_emulation);
  m_systemType = 6;
  m_dwLoadSegment = 0x7C0;
  m_nSourceKind = BOOT_SOURCE_FILE;
  m_bMbr = FALSE;
  UpdateBootImage();
}

BOOL ReadBootDrive(const CString& drive, LONGLONG& sectors, BYTE& emulation, BYTE& systemType) {
  const int fd = RawDiskOpen(drive.c_str());
  BYTE media = 0;
  sectors = -1;
  // Set back to -1 because a failed query may have written a size already; the result depends on
  // sectors alone. The other outputs count only when this returns TRUE.
  if (fd >= 0 && !RawDiskGetBootInfo(fd, &sectors, &emulation, &media, &systemType)) sectors = -1;
  RawDiskClose(fd);
  return sectors > 0;
}

BOOL CBootImageInfo::SetDriveSource(const CString& drive) {
  LONGLONG sectors = -1;
  BYTE emulation = 0, type = 0;
  // Read into locals, so a drive that fails leaves the previous source untouched.
  if (!ReadBootDrive(drive, sectors, emulation, type)) return FALSE;
  m_strDrive = drive;
  m_platform = 1;
  m_systemType = type;
  m_emulation = emulation;
  m_driveSectors = sectors;
  m_bMbr = emulation == 4;
  m_dwSectorCount = 1;
  m_dwLoadSegment = 0x7C0;
  m_nSourceKind = BOOT_SOURCE_PARTITION;
  UpdateBootImage();
  return TRUE;
}

// Keeps the stored emulation and derives m_bMbr from it, not from what the drive reports. A drive
// that cannot be read gets size 0, so GetImageSectors gives 0. The formatter's node is not updated
// here; that takes a call of UpdateBootImage.
BOOL CBootImageInfo::RefreshDrive() {
  if (m_nSourceKind != BOOT_SOURCE_PARTITION) return FALSE;
  LONGLONG sectors = -1;
  BYTE emulation = 0, type = 0;
  if (!ReadBootDrive(m_strDrive, sectors, emulation, type)) {
    m_driveSectors = 0;
    return FALSE;
  }
  m_driveSectors = sectors;
  m_systemType = type;
  m_bMbr = m_emulation == 4;
  return TRUE;
}

void CBootImageInfo::ClearSource() {
  // Only the kind changes; the path and drive stay stored but are ignored while it is
  // BOOT_SOURCE_NONE.
  m_nSourceKind = BOOT_SOURCE_NONE;
  UpdateBootImage();
}

void CBootImageInfo::UpdateBootImage() {
  BootImagePlacement image;
  image.platform = m_platform;
  image.systemType = m_systemType;
  image.emulation = m_emulation;
  image.sectorCount = m_dwSectorCount;
  image.loadSegment = m_dwLoadSegment;
  // Whole sectors, so a file of 1000 bytes is registered as 1024 and Read fills the last 24 with
  // zeros.
  image.bytes = GetImageSectors() * 512;
  image.slowSource = m_nSourceKind == BOOT_SOURCE_PARTITION && m_emulation != 4;
  image.owner = this;
  SetFormatterBootImage(m_nSourceKind != BOOT_SOURCE_NONE ? &image : nullptr);
  if (CCDJobFSys* job = GetCurrentFSysJob()) job->ComputeLayout();
}

BOOL CBootImageInfo::Open(int* out) {
  Close();
  if (out) *out = -1;
  // Worked out again because the emulation can have been edited since the source was set.
  m_bMbr = m_nSourceKind == BOOT_SOURCE_PARTITION && m_emulation == 4;
  if (m_bMbr) BuildBootMbr(ULONGLONG(std::max<LONGLONG>(m_driveSectors, 0)), m_systemType, mbr_);
  imageReplaced_ = 0;
  imageLink_ = {};
  if (m_nSourceKind == BOOT_SOURCE_FILE && !m_strImagePath.empty()) {
    // Opened without another user's link on its path, and swapped for no other file since it was chosen:
    // else not read.
    struct stat st {};
    fd_ = OpenSourceFile(m_strImagePath, O_RDONLY, FileKind::Regular, &st, nullptr, &imageLink_);
    const SourceCheck check = !imageLink_.path.empty() ? SourceCheck::kThroughOthersLink
                              : fd_ >= 0               ? CheckOpenedSourceFileAsNoted(fd_, st, imageNoted_)
                                                       : SourceCheck::kAsNoted;
    // A file that simply fails to open counts as kAsNoted: imageReplaced_ stays 0 and only the
    // FALSE result tells of it.
    if (check != SourceCheck::kAsNoted) {
      if (fd_ >= 0) RawDiskClose(fd_);
      fd_ = -1;
      imageReplaced_ = int(check);
    }
  } else if (m_nSourceKind == BOOT_SOURCE_PARTITION)
    fd_ = RawDiskOpen(m_strDrive.c_str());
  position_ = 0;
  return fd_ >= 0;
}

// Nothing here seeks, so requests have to follow each other from Open on. With the boot record in
// front, a first request of 32768 bytes gets 512 bytes of it, 15872 zeros and 16384 bytes from the
// drive. A source that has ended still returns the full count, so the caller must stop by the
// node's length.
DWORD CBootImageInfo::Read(char* buffer, DWORD bytes) {
  if (fd_ < 0 || !buffer || m_nSourceKind == BOOT_SOURCE_NONE) return 0;
  DWORD done = 0;
  if (m_nSourceKind == BOOT_SOURCE_FILE) {
    if (!RawDiskRead(fd_, buffer, bytes, &done)) return 0;
  } else {
    while (done < bytes) {
      if (position_ == 0 && m_bMbr) {
        const DWORD n = std::min<DWORD>(512, bytes - done);
        std::memcpy(buffer + done, mbr_, n);
        done += n;
        position_ += n;
      } else if (position_ < kBootPartitionOffset) {
        if (!m_bMbr) {
          // No lead without the boot record: position_ skips it without using up any of the
          // buffer, and the first byte comes from the drive.
          position_ = kBootPartitionOffset;
          continue;
        }
        const DWORD n = DWORD(std::min<ULONGLONG>(kBootPartitionOffset - position_, bytes - done));
        std::memset(buffer + done, 0, n);
        done += n;
        position_ += n;
      } else {
        DWORD got = 0;
        if (!RawDiskRead(fd_, buffer + done, bytes - done, &got)) return 0;
        // True for the partition's first sector only, as position_ moves on with the bytes read.
        // The change is made in the buffer, not on the drive.
        if (position_ == kBootPartitionOffset && m_bMbr)
          PatchPartitionBootSector(reinterpret_cast<BYTE*>(buffer + done), got, m_systemType);
        position_ += got;
        done += got;
        break;
      }
    }
  }
  // A source that ended early (a file that shrank, a drive smaller than it was): zeros, never stale bytes.
  std::memset(buffer + done, 0, bytes - done);
  return bytes;
}

void CBootImageInfo::Close() {
  if (fd_ >= 0) RawDiskClose(fd_);
  // Makes a second Close harmless; both Open and the destructor call it.
  fd_ = -1;
}

void PatchPartitionBootSector(BYTE* s, size_t bytes, BYTE systemType) {
  if (bytes < 512) return;
  if (systemType != 1 && systemType != 4 && systemType != 6 && systemType != 7 && systemType != 11) return;
  s[24] = 32;
  s[25] = 0;
  s[26] = 64;
  // The hidden sectors equal kBootPartitionOffset / 512, the place where the partition starts on
  // the emulated disk.
  s[28] = 32;
  s[29] = s[30] = s[31] = 0;
  // FAT32 (type 11) keeps the drive number at offset 64, the other types handled here at 36.
  s[systemType == 11 ? 64 : 36] = 0x80;
}

CString BootDriveOfMountPoint(const CString& mountPoint) {
  CString point = mountPoint;
  while (point.size() > 1 && point.back() == '/') point.pop_back();
  for (const RawDrive& d : RawDiskListDrives())
    if (!d.mountPoint.empty() && d.mountPoint == point) return d.device;
  return CString();
}

namespace {

// The drive whose root is the drop's one item, empty when the drop is anything else.
CString DroppedDrive(const CDragInfo* drag) {
  if (!drag || drag->Kind() != DRAG_KIND_FILES || drag->Remaining() != 1) return CString();
  WIN32_FIND_DATA r;
  if (!drag->GetFile(r, 0) || !(ClassifyFindData(r) & DRAG_CLASS_DRIVE)) return CString();
  return BootDriveOfMountPoint(r.cFileName);
}

}  // namespace

// Only tests the drop and changes nothing. DoBootDrop finds and reads the drive again, so it can
// still return FALSE after a TRUE here.
BOOL CheckBootDrop(const CDragInfo* drag) {
  const CString drive = DroppedDrive(drag);
  if (drive.empty()) return FALSE;
  const int fd = RawDiskOpen(drive.c_str());
  const BOOL readable = fd >= 0 && RawDiskIsReadable(fd);
  RawDiskClose(fd);
  return readable;
}

BOOL DoBootDrop(CBootImageInfo* info, const CDragInfo* drag) {
  const CString drive = DroppedDrive(drag);
  return info && !drive.empty() && info->SetDriveSource(drive);
}
