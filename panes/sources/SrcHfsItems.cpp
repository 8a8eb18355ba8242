/*
 * Turns HFS volumes, on disks or inside image files, into nodes and rows of the source browser.
 * The partition readers build volume nodes that hold only a description. The first fill mounts the
 * volume, and one shared listing routine then makes folder nodes and file rows from catalog
 * records, calling itself through the folders for a deep fill. Everything below a volume uses its
 * mount number, so the volume must outlive its descendants' reads and unmount last. Drags hand out
 * the volume description and the catalog records, and the comparers at the end order the same
 * records by column.
 */
#include "SrcHfsItems.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "DiskScan.h"
#include "LocaleDateTime.h"
#include "OleDateTime.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "SrcDiscItems.h"
#include "SrcFileItems.h"
#include "SrcTextIds.h"
#include "TextFormat.h"

namespace {

enum : UINT {
  IDS_SRC_HFS_VOLUME = 684,
  IDS_SRC_HFS_FOLDER = 685,
  IDS_SRC_HFS_FILE = 1096,
  IDS_SRC_COL_RESOURCE = 6180010,
  IDS_SRC_COL_CREATOR = 6180011,
};

// Takes a Pascal string: byte 0 is the length and the text follows. The length is capped at 31
// because the callers' buffers hold 32 bytes, so a length byte of 200 still reads only bytes 1 to
// 31.
CString MacText(const BYTE* pascal) {
  CString text(reinterpret_cast<const char*>(pascal + 1), std::min<size_t>(pascal[0], 31));
  MacRomanToAnsi(text);
  return text;
}

// An HFS date (seconds since 1904-01-01, local time already) as every other row shows its date, in the
// user's format; dates before 1970 are shown as they are.
CString HfsDateText(DWORD macDate) {
  // The count is widened before the addition, so values above 0x7FFFFFFF stay positive. For
  // example, 86400 gives midnight on 2 January 1904.
  const COleDateTime when = COleDateTime(1904, 1, 1, 0, 0, 0) + COleDateTimeSpan::FromSeconds(LONGLONG(macDate));
  CString text;
  return FormatLocaleDateTime(&when, text);
}

// Unpacks a four-character code from the highest byte down: 0x54455854 gives shifts of 24, 16, 8
// and 0 and the text "TEXT". The bytes are Mac Roman, so the conversion must come after all four
// are in place.
CString CodeText(DWORD code) {
  CString text(4, ' ');
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char(code >> (24 - 8 * i));
  MacRomanToAnsi(text);
  return text;
}

// The volume a folder or file lies on: its nearest volume ancestor's.
const HFS_VOLUME_SOURCE* VolumeOf(CSrcContainer* c) {
  // The search starts at the given container itself, so an entry in the root folder finds its
  // volume at once.
  for (; c; c = c->GetParent())
    if (c->GetType() == SRC_HFS_VOLUME) return static_cast<CHfsVolumeItem*>(c)->GetVolumeSource();
  return nullptr;
}

// Kind 7: entry 0 the volume, then one catalog record per dragged entry.
BOOL AddEntryToDrag(CDragInfo* drag, int* index, const HFS_VOLUME_SOURCE* volume, const HFS_CATINFO* info) {
  // The index is shared by all entries of one drag and must start at 0. The first call fills slot
  // 0 with the volume and slot 1 with its record, and the next call fills slot 2. An entry without
  // a volume above it is refused.
  if (!drag || !index || !volume) return FALSE;
  if (*index == 0 && !drag->SetPointer(volume, (*index)++)) return FALSE;
  return drag->SetPointer(info, (*index)++);
}

}  // namespace

const SrcColumn g_colsHfsVolume[4] = {{IDS_SRC_COL_NAME, false, 30}, {IDS_SRC_COL_SIZE, true, 10},
                                      {IDS_SRC_COL_TYPE, false, 20}, {IDS_SRC_COL_DESCRIPTION, false, 20}};
const SrcColumn g_colsHfs[7] = {{IDS_SRC_COL_FILENAME, false, 25}, {IDS_SRC_COL_SIZE, true, 9},
                                {IDS_SRC_COL_RESOURCE, true, 9},   {IDS_SRC_COL_TYPE, false, 6},
                                {IDS_SRC_COL_CREATOR, false, 6},   {IDS_SRC_COL_ATTR, false, 5},
                                {IDS_SRC_COL_DATETIME, false, 15}};

// ---- listing ----

BOOL ListHfsFolder(CSrcContainer* container, short refNum, DWORD folderId, BOOL deep, BOOL* hasFolders) {
  *hasFolders = FALSE;
  // Remembers the new folders so that a deep fill goes down only after this folder's own listing
  // has ended.
  std::vector<CHfsFolderItem*> folders;
  int rc = HFS_OK;
  for (int i = 1; i <= 0x7FFF; ++i) {
    // This buffer lives for one round only, so the item constructors must copy the name out of it.
    BYTE name[32] = {};
    HFS_CATINFO info;
    info.vRefNum = refNum;
    // Goes in as the id of the folder to list. A folder item later lists itself by the dirId of
    // the record that comes back, so the record is set up afresh for each entry.
    info.dirId = folderId;
    // Entries are counted from 1, and the field is a short, which is why the loop stops at 0x7FFF.
    info.index = short(i);
    info.name = name;
    rc = Q9volGetCatInfo(&info);
    if (rc != HFS_OK) break;
    if (info.attributes & kHfsAttrFolder) {
      auto* folder = new CHfsFolderItem(info, container);
      container->AdoptChild(folder, true);
      folders.push_back(folder);
      *hasFolders = TRUE;
    } else {
      container->AppendItem(new CHfsFileItem(info, container));
    }
  }
  if (deep)
    for (CHfsFolderItem* f : folders) f->FillChildren(TRUE);
  // If the loop runs out at 0x7FFF entries, rc is still HFS_OK and the answer is FALSE, since the
  // end was never seen.
  return rc == HFS_NOT_FOUND;
}

// ---- volume ----

CHfsVolumeItem::CHfsVolumeItem(const HFS_VOLUME_SOURCE& source, CSrcContainer* parent)
    : CSrcContainer(SRC_HFS_VOLUME, parent), m_source(source) {
  // Zero means not mounted. A mount number in the caller's source is dropped, so the node unmounts
  // only what it mounted itself.
  m_source.refNum = 0;
  m_nIcon = 32;
  m_pColumns = g_colsHfsVolume;
  // Must equal the length of the column table, because GetColumns hands out just the pointer and
  // this count.
  m_nColumns = 4;
}

CHfsVolumeItem::~CHfsVolumeItem() {
  // The folders and files read through the mount go first.
  ReleaseChildren();
  // Forced, because the clearing inside ReleaseChildren leaves the rows in place while the
  // container is locked.
  ClearItems(TRUE);
  // Unmounting comes before closing the image, since the reader uses that stream as long as the
  // volume is mounted.
  if (m_source.refNum) Q9volUnmount(m_source.refNum);
  if (m_pImage) std::fclose(m_pImage);
}

const char* CHfsVolumeItem::GetName(CString& out) {
  out = m_source.partition.volumeName;
  // Converted before the file name is added, so that the path is not run through the Mac Roman
  // conversion.
  MacRomanToAnsi(out);
  if (!m_source.imagePath.empty()) {
    const size_t slash = m_source.imagePath.rfind('/');
    // Only the part after the last slash is shown: a volume "Work" in "/tmp/disk.img" reads "Work
    // (disk.img)". A path without a slash is shown whole.
    out += " (" + m_source.imagePath.substr(slash == CString::npos ? 0 : slash + 1) + ")";
  }
  return out.c_str();
}

BOOL CHfsVolumeItem::GetTypeName(CString& out) {
  out = LoadResString(IDS_SRC_HFS_VOLUME);
  return TRUE;
}

BOOL CHfsVolumeItem::Mount() {
  short ref = 0;
  // An empty image path marks a volume on a disk, addressed by adapter and target; otherwise the
  // volume is mounted from the file at its start block.
  if (m_source.imagePath.empty()) {
    if (Q9volMountDevice(BYTE(m_source.hostAdapter), BYTE(m_source.target), -1, &m_source.partition, &ref) != HFS_OK)
      return FALSE;
  } else {
    // The file is read by the reader while the volume stays mounted.
    m_pImage = OpenRegularStream(m_source.imagePath.c_str(), "rb");
    if (!m_pImage) return FALSE;
    if (Q9volMountFile(m_pImage, m_source.partition.startBlock, &ref) != HFS_OK) {
      // On failure the stream is closed and the pointer cleared, so the destructor does not close
      // it again and a later fill can try anew.
      std::fclose(m_pImage);
      m_pImage = nullptr;
      return FALSE;
    }
  }
  // Set only after success, so that a failed attempt still counts as not mounted.
  m_source.refNum = ref;
  return TRUE;
}

BOOL CHfsVolumeItem::FillChildren(BOOL deep) {
  if (m_bChildrenFilled) return TRUE;
  // An earlier listing that broke off leaves its entries behind without the filled flag. They are
  // dropped here so that the new listing does not show them twice; the mount itself is kept.
  ReleaseChildren();
  if (!m_source.refNum && !Mount()) return FALSE;
  const BOOL whole = ListHfsFolder(this, m_source.refNum, kHfsRootFolderId, deep, &m_bHasFolders);
  // After a partial listing the flag stays off, and the next call reads again.
  if (whole) m_bChildrenFilled = TRUE;
  return whole;
}

BOOL CHfsVolumeItem::BeginDrag(CDragInfo* drag, int count) {
  // One slot per volume; unlike a drag of folders and files, there is no leading entry.
  return drag && drag->Create(UINT(count), DRAG_KIND_HFS_VOLUMES);
}

BOOL CHfsVolumeItem::AddToDrag(CDragInfo* drag, int* index) {
  return drag && index && drag->SetPointer(&m_source, (*index)++);
}

// ---- folder ----

CHfsFolderItem::CHfsFolderItem(const HFS_CATINFO& info, CSrcContainer* parent)
    : CSrcContainer(SRC_HFS_FOLDER, parent), m_info(info) {
  // Copies all 32 bytes, length byte included. Without a name the buffer stays zeroed and the
  // shown name is empty.
  if (info.name) std::memcpy(m_macName, info.name, sizeof m_macName);
  // The copied record still points at the caller's buffer, which is gone after the listing round,
  // so it must be turned to the item's own copy.
  m_info.name = m_macName;
  m_strName = MacText(m_macName);
  m_nIcon = 31;
  m_pColumns = g_colsHfs;
  m_nColumns = 7;
}

const char* CHfsFolderItem::GetName(CString& out) {
  out = m_strName;
  return out.c_str();
}

BOOL CHfsFolderItem::GetTypeName(CString& out) {
  out = LoadResString(IDS_SRC_HFS_FOLDER);
  return TRUE;
}

const HFS_VOLUME_SOURCE* CHfsFolderItem::GetVolumeSource() const { return VolumeOf(GetParent()); }

BOOL CHfsFolderItem::FillChildren(BOOL deep) {
  if (m_bChildrenFilled) return TRUE;
  const BOOL whole = ListHfsFolder(this, m_info.vRefNum, m_info.dirId, deep, &m_bHasFolders);
  if (whole) m_bChildrenFilled = TRUE;
  return whole;
}

void CHfsFolderItem::GetDispInfo(SrcDispInfo& info) {
  if (info.mask & SRC_DI_IMAGE) info.image = 31;
  if (!(info.mask & SRC_DI_TEXT)) return;
  switch (info.subItem) {
    case 0: info.text = m_strName; break;
    case 5: HfsAttrText(info.text, m_info.finderFlags, 0); break;
    case 6: info.text = HfsDateText(m_info.modifyDate); break;
    // Size, resource, type and creator mean nothing for a folder; clearing removes any text the
    // caller's structure still holds.
    default: info.text.clear(); break;
  }
}

BOOL CHfsFolderItem::BeginDrag(CDragInfo* drag, int count) {
  // The extra slot is for the volume that AddEntryToDrag puts in front: three dragged entries need
  // four slots.
  return drag && drag->Create(UINT(count + 1), DRAG_KIND_HFS_ENTRIES);
}

BOOL CHfsFolderItem::AddToDrag(CDragInfo* drag, int* index) {
  return AddEntryToDrag(drag, index, GetVolumeSource(), &m_info);
}

// ---- file ----

CHfsFileItem::CHfsFileItem(const HFS_CATINFO& info, CSrcContainer* parent) : CSrcItem(SRC_HFS_FILE, parent), m_info(info) {
  if (info.name) std::memcpy(m_macName, info.name, sizeof m_macName);
  // As for folders, the record must point at the item's own name buffer and not at the listing's
  // temporary one.
  m_info.name = m_macName;
  m_strName = MacText(m_macName);
  // Turned into text once here, since both the display and the comparers use it repeatedly.
  m_type = CodeText(info.fileType);
  m_creator = CodeText(info.fileCreator);
  m_nIcon = 30;
  m_pColumns = g_colsHfs;
  m_nColumns = 7;
}

BOOL CHfsFileItem::GetTypeName(CString& out) {
  out = LoadResString(IDS_SRC_HFS_FILE);
  return TRUE;
}

const HFS_VOLUME_SOURCE* CHfsFileItem::GetVolumeSource() const { return VolumeOf(GetParent()); }

void CHfsFileItem::GetDispInfo(SrcDispInfo& info) {
  if (info.mask & SRC_DI_IMAGE) info.image = 30;
  if (!(info.mask & SRC_DI_TEXT)) return;
  switch (info.subItem) {
    case 0: info.text = m_strName; break;
    case 1: FormatByteSize(ULONGLONG(m_info.dataLogicalLength), info.text); break;
    case 2: {
      char text[24];
      // The resource size is a plain decimal number; the largest, 4294967295, has ten digits and
      // fits easily.
      std::snprintf(text, sizeof text, "%" PRIu32, m_info.rsrcLogicalLength);
      info.text = text;
      break;
    }
    case 3: info.text = m_type; break;
    case 4: info.text = m_creator; break;
    case 5: HfsAttrText(info.text, m_info.finderFlags, m_info.fileFlags); break;
    case 6: info.text = HfsDateText(m_info.modifyDate); break;
    default: break;
  }
}

BOOL CHfsFileItem::BeginDrag(CDragInfo* drag, int count) {
  return drag && drag->Create(UINT(count + 1), DRAG_KIND_HFS_ENTRIES);
}

BOOL CHfsFileItem::AddToDrag(CDragInfo* drag, int* index) {
  return AddEntryToDrag(drag, index, GetVolumeSource(), &m_info);
}

// ---- disks ----

BOOL AddHfsVolumesOfDisk(CSrcContainer* parent, int hostAdapter, int target, int lun, bool front) {
  // Carries the capacity in and the number of partitions found out, so it must match the vector's
  // size.
  int count = 64;
  std::vector<HFS_PARTITION_INFO> parts(64);
  if (Q9volGetPartitions(BYTE(hostAdapter), BYTE(target), 0, &count, parts.data()) != HFS_OK) return FALSE;
  // The reported count is kept within the buffer: 70 is cut to 64, and a negative count gives an
  // empty list.
  parts.resize(size_t(std::clamp(count, 0, int(parts.size()))));
  AddHfsVolumesOfPartitions(parent, ScsiDiskAddress{BYTE(hostAdapter), BYTE(target), BYTE(lun)}, parts, front);
  return TRUE;
}

void AddHfsVolumesOfPartitions(CSrcContainer* parent, const ScsiDiskAddress& disk,
                               const std::vector<HFS_PARTITION_INFO>& parts, bool front) {
  const int count = int(parts.size());
  // In front, the last first: the volumes keep their partition order.
  for (int k = 0; k < count; ++k) {
    // With three partitions in front, i runs 2, 1, 0; each goes before the last one added, which
    // leaves 0, 1, 2.
    const int i = front ? count - 1 - k : k;
    HFS_VOLUME_SOURCE source;
    source.partition = parts[size_t(i)];
    source.hostAdapter = disk.adapter;
    source.target = disk.target;
    source.lun = disk.lun;
    // Counted from 1 by position in the partition list, so it does not depend on the order of
    // insertion.
    source.partitionIndex = i + 1;
    parent->AdoptChild(new CHfsVolumeItem(source, parent), front);
  }
}

BOOL AddHfsVolumesOfDevice(CSrcDevice* device) {
  // A null device answers FALSE, the same as a disk whose partitions cannot be read.
  if (!device) return FALSE;
  for (CSrcContainer* child : device->Children())
    if (child->GetType() == SRC_HFS_VOLUME) return TRUE;  // listed before
  return AddHfsVolumesOfDisk(device,
                             ScsiDiskAddress{BYTE(device->GetAdapter()), BYTE(device->GetTarget()), BYTE(device->GetLun())},
                             true);
}

// ---- image files ----

namespace {

constexpr ULONGLONG kSmallestHfsImage = 3 * 512;  // boot blocks and the master directory block

// The HFS volumes of an image file (none when it holds none or cannot be read).
std::vector<HFS_PARTITION_INFO> ImageVolumes(const CString& path) {
  std::vector<HFS_PARTITION_INFO> parts(64);
  int count = int(parts.size());
  std::FILE* f = OpenRegularStream(path.c_str(), "rb");
  if (!f) return {};
  // A reader error is treated like an image without volumes, so callers see only an empty list.
  if (Q9volGetImageVolumes(f, 0, &count, parts.data()) != HFS_OK) count = 0;
  // The stream serves this scan only; each volume node opens its own when it mounts.
  std::fclose(f);
  parts.resize(size_t(std::clamp(count, 0, int(parts.size()))));
  return parts;
}

}  // namespace

bool IsHfsImageCandidate(const WIN32_FIND_DATA& entry) {
  static const char* const kExtensions[] = {"img", "image", "dmg", "dsk", "hfs", "iso", "toast", "cdr", "bin", "raw"};
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // Joins the two 32-bit halves: high 1 and low 0 make 4294967296 bytes. Looking at the low half
  // alone would reject such a file as too small.
  const ULONGLONG size = (ULONGLONG(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
  if (size < kSmallestHfsImage) return false;
  const char* name = entry.cFileName;
  const char* dot = std::strrchr(name, '.');
  // A leading dot is not taken as the start of an extension, so a file named ".img" is rejected.
  // Only the last dot counts, so "disk.img.gz" fails too.
  if (!dot || dot == name) return false;
  for (const char* ext : kExtensions)
    if (strcasecmp(dot + 1, ext) == 0) return true;
  return false;
}

bool HoldsHfsVolume(const CString& path) { return !ImageVolumes(path).empty(); }

BOOL AddHfsVolumesOfImage(CSrcContainer* parent, const CString& path) {
  const std::vector<HFS_PARTITION_INFO> parts = ImageVolumes(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    HFS_VOLUME_SOURCE source;
    source.partition = parts[i];
    // An image has no disk address; Mount goes by the image path and does not use these.
    source.hostAdapter = source.target = source.lun = -1;
    source.partitionIndex = int(i) + 1;
    source.imagePath = path;
    parent->AdoptChild(new CHfsVolumeItem(source, parent), false);
  }
  return !parts.empty();
}

void InstallHfsVolumeLister() {
  SetHfsVolumeLister([](CSrcContainer* parent, const ScsiDiskAddress& disk, bool front) {
    return AddHfsVolumesOfDisk(parent, disk.adapter, disk.target, disk.lun, front);
  });
}

// ---- order ----

namespace {

// Reduces any difference to -1, 0 or 1, so that the callers can negate it without overflow.
int SignOfHfs(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
int NoCase(const CString& x, const CString& y) { return SignOfHfs(strcasecmp(x.c_str(), y.c_str())); }
int Bytes(const CString& x, const CString& y) { return SignOfHfs(x.compare(y)); }
// Dates: the later first in an ascending sort.
int LaterFirst(DWORD x, DWORD y) { return x > y ? -1 : x < y ? 1 : 0; }

// Neither cast is checked: the caller must know that the row is a proxy and that it stands for an
// HFS folder.
CHfsFolderItem* FolderOfProxy(CSrcItem* row) {
  return static_cast<CHfsFolderItem*>(static_cast<CSrcProxyItem*>(row)->GetContainer());
}

}  // namespace

int CompareHfsProxies(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam) {
  CHfsFolderItem* f1 = FolderOfProxy(row1);
  CHfsFolderItem* f2 = FolderOfProxy(row2);
  CString a, b;
  int r = 0;
  switch (SrcSortColumn(sortParam)) {
    case 0:
      f1->GetName(a);
      f2->GetName(b);
      // Case counts here, so "Zeta" comes before "alpha"; file names below are compared without
      // case and give the opposite order.
      r = Bytes(a, b);
      break;
    case 5:
      HfsAttrText(a, f1->GetCatInfo()->finderFlags, 0);
      HfsAttrText(b, f2->GetCatInfo()->finderFlags, 0);
      r = NoCase(a, b);
      break;
    case 6: r = LaterFirst(f1->GetCatInfo()->modifyDate, f2->GetCatInfo()->modifyDate); break;
    // Columns that are blank for folders compare as equal, and the stable sort then keeps the rows
    // in their present order.
    default: break;
  }
  return SrcSortDirection(r, sortParam);
}

int CompareHfsItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam) {
  const bool file1 = row1->GetType() == SRC_HFS_FILE, file2 = row2->GetType() == SRC_HFS_FILE;
  if (file1 != file2) return file1 ? 1 : -1;  // folders first, whatever the direction
  // A row that is not a file is taken to be a folder's proxy, so no other kind of row may reach
  // this point.
  if (!file1) return CompareHfsProxies(row1, row2, sortParam);
  auto* f1 = static_cast<CHfsFileItem*>(row1);
  auto* f2 = static_cast<CHfsFileItem*>(row2);
  const HFS_CATINFO& c1 = *f1->GetCatInfo();
  const HFS_CATINFO& c2 = *f2->GetCatInfo();
  CString a, b;
  int r = 0;
  switch (SrcSortColumn(sortParam)) {
    case 0: r = NoCase(f1->GetNameText(), f2->GetNameText()); break;
    // Negated so that the larger size comes first: 300 against 100 gives -1. The lengths are
    // widened before subtracting, because 100 - 300 would wrap around in unsigned 32-bit
    // arithmetic.
    case 1: r = -SignOfHfs((long long)(c1.dataLogicalLength) - (long long)(c2.dataLogicalLength)); break;
    case 2: r = -SignOfHfs((long long)(c1.rsrcLogicalLength) - (long long)(c2.rsrcLogicalLength)); break;
    case 3: r = NoCase(f1->GetTypeCode(), f2->GetTypeCode()); break;
    case 4: r = NoCase(f1->GetCreatorCode(), f2->GetCreatorCode()); break;
    case 5:
      HfsAttrText(a, c1.finderFlags, c1.fileFlags);
      HfsAttrText(b, c2.finderFlags, c2.fileFlags);
      r = NoCase(a, b);
      break;
    case 6: r = LaterFirst(c1.modifyDate, c2.modifyDate); break;
    default: break;
  }
  return SrcSortDirection(r, sortParam);
}

int CompareHfsVolumes(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam) {
  if (!row1 || !row2) return 0;
  // Checks the row and then its container before each cast, because the list may mix volumes with
  // other rows. A null result means that the row is not a volume.
  auto volumeOf = [](CSrcItem* row) -> CHfsVolumeItem* {
    if (row->GetType() != SRC_PROXY) return nullptr;
    CSrcContainer* c = static_cast<CSrcProxyItem*>(row)->GetContainer();
    return c && c->GetType() == SRC_HFS_VOLUME ? static_cast<CHfsVolumeItem*>(c) : nullptr;
  };
  CHfsVolumeItem* v1 = volumeOf(row1);
  CHfsVolumeItem* v2 = volumeOf(row2);
  // Volumes listed among other rows (a folder's files, the drives of "Computer") sort as those rows do.
  if (!v1 || !v2) {
    const bool files = row1->GetType() == SRC_FILE || row2->GetType() == SRC_FILE;
    return files ? CompareFileItems(row1, row2, sortParam) : CompareSourceNodes(row1, row2, sortParam);
  }
  const HFS_PARTITION_INFO& p1 = v1->GetVolumeSource()->partition;
  const HFS_PARTITION_INFO& p2 = v2->GetVolumeSource()->partition;
  int r = 0;
  switch (SrcSortColumn(sortParam)) {
    // Widened first, so the difference of two partition numbers cannot overflow.
    case 0: r = SignOfHfs((long long)(p1.number) - (long long)(p2.number)); break;
    case 1: r = SignOfHfs(std::strcmp(p1.volumeName, p2.volumeName)); break;
    default: break;
  }
  return SrcSortDirection(r, sortParam);
}
