/*
 * Builds the file-system part of the source browser as a tree of nodes and rows. The desktop
 * creates "Computer" and shell folders, and "Computer" creates drives from the mounted volumes and
 * the optical drives that no volume claimed. A node lists its children and its rows in separate
 * steps, both usually through one stat-based folder listing, with paths composed upward through
 * the parents. CD drives branch by SCSI address and view: mounted files, a volume read from the
 * device, or tracks. An address must therefore be set before a drive is filled. Sorting turns
 * unlike rows into one common key.
 */
#include "SrcFileItems.h"

#include <dirent.h>
#include <sys/statvfs.h>

#include <cstring>
#include <ctime>
#include <strings.h>

#include "AppSettings.h"
#include "ComputerDrives.h"
#include "DesktopTypeNames.h"
#include "DiskScan.h"
#include "DriveTypes.h"
#include "EmulatorControl.h"
#include "LocaleDateTime.h"
#include "MountTable.h"
#include "OleDateTime.h"
#include "PathStrings.h"
#include "RecorderBusy.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SrcDiscItems.h"
#include "SrcDiscListing.h"
#include "SrcDiscVolume.h"
#include "SrcHfsItems.h"
#include "SrcTextIds.h"
#include "TextFormat.h"
#include "aspi.h"
#include "sessmgr.h"

namespace {

// The function-local static exists from the first call on and is empty until a resolver is set.
// Callers test it before calling, because calling an empty std::function throws.
std::function<int(const CString&, bool)>& PathIconResolver() {
  static std::function<int(const CString&, bool)> resolver;
  return resolver;
}

bool NoSystemIcons() { return GetAppSettings().m_noSystemIcons != 0; }

// The length is bounded by the array, so a name that fills it without a terminator is not read
// past its end.
CString Name(const WIN32_FIND_DATA& e) { return CString(e.cFileName, strnlen(e.cFileName, sizeof e.cFileName)); }

bool IsFolderEntry(const WIN32_FIND_DATA& e) { return (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// FILETIME counts 100 ns steps from 1601, so 116444736000000000 gives 11644473600 seconds and a
// result of 0, the start of 1970. The cast to signed comes before the subtraction, which lets
// earlier dates come out negative instead of wrapping.
long long UnixTime(const FILETIME& t) {
  const ULONGLONG v = (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<long long>(v / 10000000ULL) - 11644473600LL;
}

// The reverse of UnixTime, to whole seconds: the epoch offset is added first, then the 64-bit
// count is split into its two halves.
FILETIME Now() {
  const ULONGLONG v = (ULONGLONG(std::time(nullptr)) + 11644473600ULL) * 10000000ULL;
  return FILETIME{DWORD(v & 0xFFFFFFFF), DWORD(v >> 32)};
}

// The downcast rests on the type code alone, so a node carrying SRC_FOLDER or SRC_DRIVE must
// really derive from CSrcFolder. Null and other containers give null, which ends the walks up the
// parents.
CSrcFolder* AsFolder(CSrcContainer* c) {
  return c && (c->GetType() == SRC_FOLDER || c->GetType() == SRC_DRIVE) ? static_cast<CSrcFolder*>(c) : nullptr;
}

int DriveIcon(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE: return SRC_ICON_REMOVABLE;
    case DRIVE_FIXED: return SRC_ICON_FIXED;
    case DRIVE_REMOTE: return SRC_ICON_REMOTE;
    case DRIVE_CDROM: return SRC_ICON_CDROM;
    case DRIVE_RAMDISK: return SRC_ICON_RAMDISK;
    default: return 0;
  }
}

// strcasecmp may return any magnitude; this reduces it to -1, 0 or 1, as the size and time
// comparisons give.
int SignOf(int v) { return (v > 0) - (v < 0); }

// "share on 'server'".
CString FormatShareText(const CString& share, const CString& server) {
  // The first "%s" takes the share and later ones the server: "%s on '%s'" with "music" and "nas"
  // gives "music on 'nas'". Inserted text is not scanned again, so a "%s" inside a share name
  // stays as it is.
  const CString format = LoadResString(IDS_SRC_SHARE_ON_SERVER);
  CString out;
  for (size_t i = 0, arg = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out += arg++ == 0 ? share : server;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

void SetSourcePathIconResolver(std::function<int(const CString&, bool)> resolver) {
  PathIconResolver() = std::move(resolver);
}

// The root needs its own case: "/" and "home" give "/home", while "/mnt" and "cd" give "/mnt/cd".
// An empty folder returns the name unchanged.
CString JoinSourcePath(const CString& folder, const CString& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// An entry that cannot be read by stat, such as a dangling link, is left out without failing the
// listing. An empty folder returns TRUE with an empty list, and FALSE also leaves the list empty,
// so callers may loop over it either way. The order is that of readdir, unsorted.
BOOL ListFolderEntries(const CString& path, std::vector<WIN32_FIND_DATA>& out) {
  out.clear();
  if (path.empty()) return FALSE;
  DIR* dir = opendir(path.c_str());
  if (!dir) return FALSE;
  while (dirent* e = readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    WIN32_FIND_DATA entry;
    if (StatFindData(JoinSourcePath(path, e->d_name), entry)) out.push_back(entry);
  }
  closedir(dir);
  return TRUE;
}

// ---- folders ----

CSrcFolder::CSrcFolder(int type, CSrcContainer* parent) : CSrcContainer(type, parent) {
  m_nIcon = SRC_ICON_FOLDER;
  // Folders inherit the drive type from above, so CanHaveChildren can tell at any depth whether it
  // lies on removable media. Under a parent that is no folder it stays 0 until a derived
  // constructor sets it.
  if (CSrcFolder* p = AsFolder(parent)) m_nDriveType = p->GetRootDriveType();
}

CSrcFolder::CSrcFolder(const WIN32_FIND_DATA& entry, CSrcContainer* parent) : CSrcFolder(SRC_FOLDER, parent) {
  m_entry = entry;
}

const char* CSrcFolder::GetName(CString& out) {
  out = Name(m_entry);
  return out.c_str();
}

BOOL CSrcFolder::GetTypeName(CString& out) {
  out = LoadResString(IDS_SRC_FILE_FOLDER);
  return TRUE;
}

int CSrcFolder::GetIcon(UINT flags) {
  // A track folder stands for the disc and has no path to resolve. Asking the parent on each call
  // keeps its icon in step when the drive becomes or stops being the recorder.
  if (IsTrackFolder()) return m_pParent ? m_pParent->GetIcon(flags) : m_nIcon;
  if (NoSystemIcons() || !PathIconResolver()) return m_nIcon;
  CString path;
  if (!GetPath(path)) return m_nIcon;
  const int icon = PathIconResolver()(path, true);
  return icon >= 0 ? icon : m_nIcon;
}

// On a drive this only stores the address. On a plain folder it also makes it a track folder for
// good, which changes how it fills, sorts, draws and drags.
void CSrcFolder::SetScsiAddress(int adapter, int target, int lun, int deviceType) {
  m_nAdapter = adapter;
  m_nTarget = target;
  m_nLun = lun;
  m_nDeviceType = deviceType;
  if (m_nType == SRC_FOLDER) {
    m_bTrackFolder = true;
    if (m_pParent) m_nIcon = m_pParent->GetIcon(0);
    m_bHasSubfolders = FALSE;
  }
}

// The question climbs the parents until a CSrcDrive override answers it; a chain that ends without
// a drive gives FALSE.
BOOL CSrcFolder::IsRecorderDrive() {
  CSrcFolder* parent = AsFolder(m_pParent);
  return parent ? parent->IsRecorderDrive() : FALSE;
}

BOOL CSrcFolder::IsEmulatorDrive() {
  CSrcFolder* parent = AsFolder(m_pParent);
  return parent ? parent->IsEmulatorDrive() : FALSE;
}

// Recursion stops at a drive, whose own override returns its root: "/media/disc" with folders "a"
// and "b" below gives "/media/disc/a/b". With no folder above, or one that has no path, the bare
// name is the result.
BOOL CSrcFolder::GetPath(CString& out) {
  CSrcFolder* parent = AsFolder(m_pParent);
  CString base;
  if (parent && parent->GetPath(base)) {
    out = JoinSourcePath(base, Name(m_entry));
  } else {
    out = Name(m_entry);
  }
  return TRUE;
}

void CSrcFolder::ListSubfolders(BOOL deep) {
  CString path;
  std::vector<WIN32_FIND_DATA> entries;
  if (!GetPath(path) || !ListFolderEntries(path, entries)) return;
  // Kept apart from m_children so that a deep fill descends only into the real subfolders, not
  // into the HFS volumes added to the same chain.
  std::vector<CSrcFolder*> made;
  for (const WIN32_FIND_DATA& e : entries) {
    if (!IsFolderEntry(e)) continue;
    auto* child = new CSrcFolder(e, this);
    PrependChild(child);
    made.push_back(child);
  }
  // Disk image files that hold HFS volumes open as those volumes, after the subfolders.
  for (const WIN32_FIND_DATA& e : entries)
    if (IsHfsImageCandidate(e)) AddHfsVolumesOfImage(this, JoinSourcePath(path, Name(e)));
  if (deep)
    for (CSrcFolder* child : made) child->FillChildren(TRUE);
  // Set after the image volumes are added, so a folder holding only such an image still counts as
  // having children. An unreadable folder returns earlier and keeps its old flag.
  m_bHasSubfolders = !m_children.empty();
}

// The flag is set before the listing and whatever its outcome, so a folder that could not be read
// is not tried again by the next call.
BOOL CSrcFolder::FillChildren(BOOL deep) {
  if (m_bChildrenFilled) return TRUE;
  ReleaseChildren();
  m_bChildrenFilled = TRUE;
  if (IsTrackFolder()) {
    m_bHasSubfolders = FALSE;
    return FALSE;
  }
  // A disc without a file system has nothing to list by path. CSrcDrive::FillChildren still adds
  // the track folder after this return.
  if (m_nType == SRC_DRIVE && IsCdDevice() && !FileSystemDisc()) return TRUE;
  ListSubfolders(deep);
  return TRUE;
}

BOOL CSrcFolder::FileSystemDisc() const {
  const DiscListing* known = KnownDiscListing(m_nAdapter, m_nTarget, m_nLun);
  // A known listing may have been made for another question, such as the tracks alone. Its
  // fileSystem value counts only when that was asked; otherwise the disc is asked now.
  return known && known->question.fileSystem ? known->fileSystem : IsFileSystemDisc(m_nAdapter, m_nTarget, m_nLun);
}

// Names the disc read that FillItems would need, so its conditions must stay in step with that
// method. For tracks, 2 matches the branch through the engine for a recorder and 1 the branch
// through SCSI; a drive outside track view needs the file-system answer instead. False means there
// is no disc question to answer.
bool CSrcFolder::DiscReadsOfFill(DiscQuestion& q) {
  if (!HasScsiAddress() || (m_nDeviceType != 4 && m_nDeviceType != 5)) return false;
  q = DiscQuestion{m_nAdapter, m_nTarget, m_nLun};
  if ((m_nType == SRC_DRIVE && m_bTrackView) || IsTrackFolder()) q.tracks = IsRecorderDrive() ? 2 : 1;
  else if (m_nType == SRC_DRIVE) q.fileSystem = true;
  return q.tracks || q.fileSystem;
}

BOOL CSrcFolder::FillItems() {
  // Checked before the rows are cleared, so a locked container keeps the rows it has.
  if (IsLocked()) return TRUE;
  ClearItems(FALSE);
  const bool driveTracks = m_nType == SRC_DRIVE && m_bTrackView;
  if ((driveTracks || IsTrackFolder()) && (m_nDeviceType == 4 || m_nDeviceType == 5)) {
    if (IsRecorderDrive())
      ListDiscViaEngine(m_nAdapter, m_nTarget, m_nLun);
    else
      ListDiscViaScsi(m_nAdapter, m_nTarget, m_nLun);
  }
  // Returns even when the device type listed no tracks, so a track view never falls through to the
  // file listing below.
  if (driveTracks || IsTrackFolder()) return TRUE;
  if (m_nType == SRC_DRIVE && IsCdDevice() && !FileSystemDisc()) return TRUE;
  CString path;
  std::vector<WIN32_FIND_DATA> entries;
  if (!GetPath(path) || !ListFolderEntries(path, entries)) return TRUE;
  for (const WIN32_FIND_DATA& e : entries) {
    if (IsFolderEntry(e)) {
      // Folders are children rather than rows here, but seeing one raises the flag that
      // CanHaveChildren relies on for removable and CD drives. This method does not lower it
      // again.
      m_bHasSubfolders = TRUE;
      continue;
    }
    AppendItem(new CSrcFileItem(e, this));
  }
  return TRUE;
}

BOOL CSrcFolder::CanHaveChildren() {
  // These kinds answer from the flag, which starts as TRUE, so asking does not read the medium.
  // The answer becomes exact once the children have been filled.
  if (m_nDriveType == DRIVE_REMOVABLE || m_nDriveType == DRIVE_CDROM || IsTrackFolder()) return m_bHasSubfolders;
  CString path;
  std::vector<WIN32_FIND_DATA> entries;
  if (!GetPath(path) || !ListFolderEntries(path, entries)) return FALSE;
  for (const WIN32_FIND_DATA& e : entries)
    if (IsFolderEntry(e)) return TRUE;
  // Reached only when there is no subfolder, so image files are examined for volumes only if the
  // listing alone has not settled the answer.
  for (const WIN32_FIND_DATA& e : entries)
    if (IsHfsImageCandidate(e) && HoldsHfsVolume(JoinSourcePath(path, Name(e)))) return TRUE;
  return FALSE;
}

int CSrcFolder::GetColumns(const SrcColumn** set, char* key) {
  *set = g_colsFile;
  // The key is built from the row type, not from the folder, so all folders using this method
  // share one key. The count returned below must match the five columns of CSrcFileItem.
  std::snprintf(key, kSrcKeySize, "SrcItem%02x", unsigned(SRC_FILE));
  return 5;
}

void CSrcFolder::GetDispInfo(SrcDispInfo& info) {
  if (!IsTrackFolder()) {
    // A temporary file row made from the same entry and parent draws the folder, so folders and
    // files share one formatting path. It is released with AddRef(FALSE) after filling info and
    // must not be used beyond that.
    auto* row = new CSrcFileItem(m_entry, m_pParent);
    row->GetDispInfo(info);
    row->AddRef(FALSE);
    return;
  }
  if (info.mask & SRC_DI_IMAGE) info.image = GetIcon(0);
  if (!(info.mask & SRC_DI_TEXT)) return;
  switch (info.subItem) {
    case 0: GetName(info.text); break;
    case 2: info.text = LoadResString(IDS_SRC_TRACK_VIEW); break;
    case 1:
    case 3:
    case 4: info.text.clear(); break;
    default: break;
  }
}

BOOL CSrcFolder::BeginDrag(CDragInfo* drag, int count) {
  if (IsTrackFolder()) return drag->Create(UINT(count), DRAG_KIND_DISCS);
  if (!drag->Create(UINT(count), DRAG_KIND_FILES)) return FALSE;
  CString origin;
  // The origin is the containing folder: "/home/music" gives "/home", and "/home" gives "/",
  // because a slash at position 0 is kept. A drive leaves it empty since its entry name is already
  // the whole root path.
  if (m_nType != SRC_DRIVE) {
    GetPath(origin);
    const auto slash = origin.rfind('/');
    origin = slash == CString::npos ? CString() : origin.substr(0, slash == 0 ? 1 : slash);
  }
  drag->SetOrigin(origin);
  return TRUE;
}

BOOL CSrcFolder::AddToDrag(CDragInfo* drag, int* index) {
  BOOL ok;
  if (IsTrackFolder()) {
    const DRAG_TRACK disc{DWORD(m_nAdapter), DWORD(m_nTarget), DWORD(m_nLun), 0, 0, 0};
    ok = drag->SetTrack(disc, *index);
  } else {
    ok = drag->SetFile(m_entry, *index);
  }
  // The index moves only when the slot was filled, so the next source takes the next slot and a
  // failed one leaves no gap.
  if (ok) ++*index;
  return ok;
}

// ---- drives ----

CSrcDrive::CSrcDrive(const CString& root, UINT driveType, CSrcContainer* parent) : CSrcFolder(SRC_DRIVE, parent) {
  m_entry.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  m_entry.ftLastWriteTime = Now();
  // The whole root path goes into the entry's name, which is why GetPath and GetSize can use
  // Name(m_entry) directly.
  SetFindDataName(m_entry, root.c_str());
  m_nDriveType = driveType;
  m_pColumns = g_colsDefault;
  m_nColumns = 3;
  m_nIcon = DriveIcon(driveType);
}

void CSrcDrive::SetVolumeInfo(const CString& label, const CString& fsType, const CString& networkSource) {
  m_strLabel = label;
  m_strFsType = fsType;
  m_strNetwork = networkSource;
}

const char* CSrcDrive::GetName(CString& out) {
  // The parts are appended in a fixed order: root "/media/cd", label "DATA" and type "iso9660"
  // read "/media/cd DATA (iso9660)", followed by a mark in brackets if there is one. A remote
  // drive whose source can be split shows its share in place of the label. Recorder wins over
  // emulator when both apply.
  out = m_strDriveName.empty() ? Name(m_entry) : m_strDriveName;
  CString share, server;
  if (m_nDriveType == DRIVE_REMOTE && SplitNetworkSource(m_strNetwork, share, server)) {
    out += " " + FormatShareText(share, server);
  } else if (!m_strLabel.empty()) {
    out += " " + m_strLabel;
  }
  if (!m_strFsType.empty()) out += " (" + m_strFsType + ")";
  // The emulator's drive holding no disc has no node: its mark alone names it.
  const CString mark = IsRecorderDrive()  ? LoadResString(IDS_SRC_RECORDER)
                       : IsEmulatorDrive() ? LoadResString(IDS_SRC_EMULATOR)
                                           : CString();
  if (!mark.empty()) out += (out.empty() ? "[" : " [") + mark + "]";
  return out.c_str();
}

BOOL CSrcDrive::GetTypeName(CString& out) {
  UINT id = IDS_SRC_DISK_DRIVE;
  switch (m_nDriveType) {
    case DRIVE_REMOVABLE: id = IDS_SRC_REMOVABLE; break;
    case DRIVE_FIXED: id = IDS_SRC_LOCAL_DISK; break;
    case DRIVE_REMOTE: id = IDS_SRC_NETWORK; break;
    case DRIVE_CDROM: id = IDS_SRC_CDROM_DISC; break;
    case DRIVE_RAMDISK: id = IDS_SRC_RAM_DISK; break;
    default: break;
  }
  out = LoadResString(id);
  return TRUE;
}

LONGLONG CSrcDrive::GetSize() {
  // For a drive whose disc is not mounted the name is a device node, and statvfs on it would
  // measure the file system holding that node instead of the disc.
  if (m_nDriveType == DRIVE_REMOVABLE || (!m_strDevice.empty() && Name(m_entry) == m_strDevice)) return -1;
  struct statvfs vfs {};
  if (statvfs(Name(m_entry).c_str(), &vfs) != 0) return -1;
  // f_blocks is counted in units of f_frsize. Both are widened before multiplying: 350000 blocks
  // of 2048 bytes give 716800000.
  return LONGLONG(vfs.f_blocks) * LONGLONG(vfs.f_frsize);
}

int CSrcDrive::GetIcon(UINT) {
  if (IsRecorderDrive()) return SRC_ICON_RECORDER;
  if (IsEmulatorDrive()) return SRC_ICON_EMULATOR;
  return m_nIcon;
}

BOOL CSrcDrive::GetPath(CString& out) {
  out = Name(m_entry);
  return TRUE;
}

bool CSrcDrive::ListsDiscVolume() const {
  // An emulator drive without a disc has an empty node and an empty name; these compare equal, so
  // it too counts as not mounted.
  return IsCdDevice() && Name(m_entry) == m_strDevice;  // made from the device, not from a mount point
}

BOOL CSrcDrive::FillChildren(BOOL deep) {
  if (m_bChildrenFilled || m_bTrackView) return TRUE;
  if (ListsDiscVolume()) {
    ReleaseChildren();
    m_bChildrenFilled = TRUE;
    const DiscListing* known = KnownDiscListing(m_nAdapter, m_nTarget, m_nLun);
    // As in FileSystemDisc, a known listing is used only if it was asked for the volume. A null
    // result is kept as well: with the filled flag set, the disc is not read again for each list.
    m_discVolume = known && known->question.volume ? known->volume : ReadDiscVolume(m_nAdapter, m_nTarget, m_nLun);
    if (m_discVolume) {
      AddDiscVolumeFolders(this, m_discVolume, *m_discVolume);
      if (deep)
        for (CSrcContainer* child : m_children) child->FillChildren(TRUE);
    }
  } else {
    CSrcFolder::FillChildren(deep);
  }
  // Added after the deep fill above and for each CD device, even one whose volume or files could
  // not be listed. The node starts as an ordinary folder and SetScsiAddress turns it into the
  // track folder.
  if (IsCdDevice()) {
    WIN32_FIND_DATA entry{};
    SetFindDataName(entry, LoadResString(IDS_SRC_TRACKS_FOLDER).c_str());
    auto* tracks = new CSrcFolder(entry, this);
    AppendChild(tracks);
    tracks->SetScsiAddress(m_nAdapter, m_nTarget, m_nLun, m_nDeviceType);
  }
  m_bHasSubfolders = !m_children.empty();
  return TRUE;
}

BOOL CSrcDrive::FillItems() {
  if (!ListsDiscVolume() || m_bTrackView) return CSrcFolder::FillItems();
  if (IsLocked()) return TRUE;
  ClearItems(FALSE);
  // FillChildren is what loads m_discVolume, so it has to run before the files can be listed.
  if (!m_bChildrenFilled) FillChildren(FALSE);
  if (m_discVolume) AddDiscVolumeFiles(this, *m_discVolume);
  return TRUE;
}

// The volume is read once, by FillChildren, which FillItems calls when needed; this announces that
// read until it has happened. Track view and mounted discs follow the folder's rules.
bool CSrcDrive::DiscReadsOfFill(DiscQuestion& q) {
  if (m_bTrackView || !ListsDiscVolume()) return CSrcFolder::DiscReadsOfFill(q);
  if (m_bChildrenFilled) return false;  // the volume was read with the children
  q = DiscQuestion{m_nAdapter, m_nTarget, m_nLun};
  q.volume = true;
  return true;
}

BOOL CSrcDrive::CanHaveChildren() { return m_bTrackView ? FALSE : CSrcFolder::CanHaveChildren(); }

BOOL CSrcDrive::IsRecorderDrive() {
  if (!HasScsiAddress()) return FALSE;
  // The address is packed one byte each from the bottom up: adapter 1, target 4, LUN 0 give
  // 0x000401. The stored id's top byte is masked off for the comparison, so the "no recorder"
  // value has to be excluded by itself first.
  const DWORD packed = DWORD(m_nAdapter) | DWORD(m_nTarget) << 8 | DWORD(m_nLun) << 16;
  for (DWORD id : GetAppSettings().m_recorderIds)
    if (id != kNoRecorderId && (id & 0xFFFFFF) == packed) return TRUE;
  return FALSE;
}

BOOL CSrcDrive::IsEmulatorDrive() {
  if (!HasScsiAddress() || m_nLun != 0 || !FindEmulator()) return FALSE;
  return GetEmulatorHostAdapter() == m_nAdapter && GetEmulatorTarget() == m_nTarget;
}

// ---- shell folders ----

CSrcShellFolder::CSrcShellFolder(const CString& path, CSrcContainer* parent) : CSrcFolder(SRC_FOLDER, parent) {
  // Trailing slashes would leave an empty last component in the split below; a lone "/" is kept.
  CString clean = path;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  if (!StatFindData(clean, m_entry)) std::memset(&m_entry, 0, sizeof m_entry);
  const auto slash = clean.rfind('/');
  // "/home/music" is contained in "/home" and "/home" in "/". A path without a slash has no
  // container, which makes GetPath return FALSE.
  m_strContaining = slash == CString::npos ? CString() : slash == 0 ? CString("/") : clean.substr(0, slash);
  m_nDriveType = GetDriveType(clean.c_str());
}

BOOL CSrcShellFolder::GetPath(CString& out) {
  // The desktop is no CSrcFolder and home does not lie inside it, so the path comes from the
  // stored container instead of the parent.
  if (m_strContaining.empty()) return FALSE;
  out = JoinSourcePath(m_strContaining, Name(m_entry));
  return TRUE;
}

// ---- Computer ----

CSrcMyComputer::CSrcMyComputer(CSrcContainer* parent) : CSrcContainer(SRC_MY_COMPUTER, parent) {
  m_nIcon = SRC_ICON_COMPUTER;
  FillChildren(FALSE);
}

const char* CSrcMyComputer::GetName(CString& out) {
  out = LoadResString(IDS_SRC_COMPUTER);
  return out.c_str();
}

BOOL CSrcMyComputer::FillChildren(BOOL) {
  if (m_bChildrenFilled) return TRUE;
  // The drives as the source browser's worker found them; without that answer they are asked here (and
  // found again, unless a write or a disc dialog holds them).
  std::shared_ptr<const ComputerDrives> asked = KnownComputerDrives();
  if (!asked)
    asked = std::make_shared<const ComputerDrives>(
        AskComputerDrives(GetAppSettings().m_scanAllLuns, !g_bWriting && !g_bDeviceBusy));
  // A reference into the shared answer; asked has to stay in scope for as long as optical is used.
  const std::vector<sessmgr::Drive>& optical = asked->optical;
  // Runs parallel to optical and marks the drives given to a mounted volume, so the second loop
  // adds only those left over. A drive goes to the first volume that matches, and a later mount of
  // the same disc stays a plain volume.
  std::vector<bool> placed(optical.size(), false);
  // A drive's node as it is now: the emulator's names the image it holds, which changes with every mount.
  auto device = [](const sessmgr::Drive& d) { return aspi::DevicePathOf(d.host, d.target, d.lun); };
  auto address = [&device, &asked](CSrcDrive* drive, size_t i) {
    const sessmgr::Drive& d = asked->optical[i];
    // The type list may be shorter than the drive list or hold a negative entry. Such a drive gets
    // no SCSI address, so it is not treated as a CD device and has no track folder.
    if (i < asked->deviceTypes.size() && asked->deviceTypes[i] >= 0)
      drive->SetScsiAddress(d.host, d.target, d.lun, asked->deviceTypes[i]);
    drive->SetDevice(device(d));
  };
  for (const SourceVolume& v : ReadSourceVolumes()) {
    auto* drive = new CSrcDrive(v.mountPoint, v.driveType, this);
    drive->SetVolumeInfo(v.driveType == DRIVE_REMOTE ? CString() : VolumeLabelOf(v.source), v.fsType,
                         v.driveType == DRIVE_REMOTE ? v.source : CString());
    for (size_t i = 0; i < optical.size(); ++i)
      // The volume of a drive's disc: mounted from the drive's node (also when the system mounted it after
      // the drives were found), or at the mount point found with the drive.
      if (!placed[i] && ((!v.source.empty() && v.source == device(optical[i])) ||
                         (!optical[i].mountPoint.empty() && optical[i].mountPoint == v.mountPoint))) {
        address(drive, i);
        placed[i] = true;
      }
    AppendChild(drive);
  }
  for (size_t i = 0; i < optical.size(); ++i) {
    if (placed[i]) continue;
    // Using the device node as the root is what makes ListsDiscVolume true for this drive.
    auto* drive = new CSrcDrive(device(optical[i]), DRIVE_CDROM, this);
    // Must come before the emulator test, which compares the SCSI address and answers FALSE
    // without one.
    address(drive, i);
    // Named as the record pane names it; the emulator's drive by the image it holds.
    if (!drive->IsEmulatorDrive()) {
      const sessmgr::Drive& d = optical[i];
      drive->SetDriveName(DriveNameOf(d.host, d.target, d.lun, d.letter));
    }
    AppendChild(drive);
  }
  if (HfsVolumeListerInstalled())
    for (const ComputerDrives::HfsDisk& disk : asked->hfsDisks) AddHfsVolumesOfPartitions(this, disk.disk, disk.partitions);
  m_bChildrenFilled = TRUE;
  return TRUE;
}

void CSrcMyComputer::ReleaseChildren() {
  CSrcContainer::ReleaseChildren();
  ClearItems(TRUE);
}

// ---- desktop ----

namespace {

// Failure gives an empty string, which the callers test before using the path.
CString ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  return GetShellFolderPath(nullptr, path, csidl, FALSE) ? CString(path) : CString();
}

bool IsShortcutName(const CString& name) {
  CString ext;
  GetFileExtension(name, ext, FALSE);
  return strcasecmp(ext.c_str(), "lnk") == 0 || strcasecmp(ext.c_str(), "desktop") == 0;
}

}  // namespace

CSrcDesktop::CSrcDesktop() : CSrcContainer(SRC_DESKTOP, nullptr) {
  m_nIcon = SRC_ICON_DESKTOP;
  // Filling here creates "Computer", whose constructor fills itself in turn, so building the
  // desktop can already ask for the drives.
  FillChildren(FALSE);
}

const char* CSrcDesktop::GetName(CString& out) {
  out = LoadResString(IDS_SRC_DESKTOP);
  return out.c_str();
}

BOOL CSrcDesktop::FillChildren(BOOL deep) {
  if (m_bChildrenFilled) return TRUE;
  AppendChild(new CSrcMyComputer(this));
  const CString home = ShellFolder(CSIDL_PROFILE);
  if (!home.empty()) {
    auto* folder = new CSrcShellFolder(home, this);
    CString path;
    // Only a folder with a usable path joins the tree; otherwise the new node is released, since
    // no parent has taken it.
    if (folder->GetPath(path) && !path.empty())
      AppendChild(folder);
    else
      folder->AddRef(FALSE);
  }
  const CString desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  std::vector<WIN32_FIND_DATA> entries;
  // When the desktop directory is the home folder itself, its subfolders are already reachable
  // through the home node and are not added twice.
  if (!desktop.empty() && desktop != home && ListFolderEntries(desktop, entries)) {
    for (const WIN32_FIND_DATA& e : entries)
      if (IsFolderEntry(e)) AppendChild(new CSrcShellFolder(JoinSourcePath(desktop, Name(e)), this));
  }
  // "Computer" is passed over by its type, so a deep fill of the desktop does not walk all the
  // drives.
  if (deep)
    for (CSrcContainer* child : m_children)
      if (child->GetType() == SRC_FOLDER) child->FillChildren(TRUE);
  m_bChildrenFilled = TRUE;
  return TRUE;
}

BOOL CSrcDesktop::FillItems() {
  if (IsLocked()) return TRUE;
  ClearItems(FALSE);
  CString path;
  if (!GetPath(path)) return FALSE;
  std::vector<WIN32_FIND_DATA> entries;
  // The result can be ignored because a failed listing leaves entries empty, which gives no rows.
  // Folders are skipped below as they are children already.
  ListFolderEntries(path, entries);
  for (const WIN32_FIND_DATA& e : entries)
    if (!IsFolderEntry(e) && !IsShortcutName(Name(e))) AppendItem(new CSrcFileItem(e, this));
  return TRUE;
}

void CSrcDesktop::ReleaseChildren() {
  CSrcContainer::ReleaseChildren();
  ClearItems(TRUE);
}

BOOL CSrcDesktop::GetPath(CString& out) {
  out = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  return !out.empty();
}

// ---- files ----

CSrcFileItem::CSrcFileItem(const WIN32_FIND_DATA& entry, CSrcContainer* parent)
    : CSrcItem(SRC_FILE, parent), m_entry(entry) {
  m_pColumns = g_colsFile;
  m_nColumns = 5;
  const bool folder = IsFolderEntry(entry);
  m_nIcon = folder ? SRC_ICON_FOLDER : SRC_ICON_FILE;
  // The type name needs only the entry, not the path, so rows of a disc that is not mounted get
  // one too. A file without an extension has an empty type.
  if (folder) {
    m_strTypeName = DesktopTypeNameOfFolder();
    if (m_strTypeName.empty()) m_strTypeName = LoadResString(IDS_SRC_FILE_FOLDER);
  } else {
    CString ext;
    GetFileExtension(Name(entry), ext, FALSE);
    m_strTypeName = ext.empty() ? CString() : DesktopTypeNameOfExtension(ext);
  }
}

void CSrcFileItem::FetchShellInfo() {
  if (m_nShellFlags & 3) return;
  // Marked before the lookup, so a row without a path or resolver is not tried again and keeps the
  // program's icon.
  m_nShellFlags |= 3;
  CString path;
  if (NoSystemIcons() || !PathIconResolver() || !GetPath(path)) return;
  const int icon = PathIconResolver()(path, IsFolderEntry(m_entry));
  if (icon >= 0) m_nIcon = icon;
}

const CString& CSrcFileItem::GetShellTypeName() {
  FetchShellInfo();
  return m_strTypeName;
}

// Unlike CSrcFolder::GetPath, this fails when the parent has no path instead of returning the bare
// name.
BOOL CSrcFileItem::GetPath(CString& out) const {
  CString base;
  if (!m_pParent || !m_pParent->GetPath(base)) return FALSE;
  out = JoinSourcePath(base, Name(m_entry));
  return TRUE;
}

// Letters follow this fixed order, so a hidden read-only folder reads "HRD".
CString CSrcFileItem::GetAttrText() const {
  const DWORD a = m_entry.dwFileAttributes;
  CString out;
  if (a & FILE_ATTRIBUTE_HIDDEN) out += 'H';
  if (a & FILE_ATTRIBUTE_SYSTEM) out += 'S';
  if (a & FILE_ATTRIBUTE_READONLY) out += 'R';
  if (a & FILE_ATTRIBUTE_ARCHIVE) out += 'A';
  if (a & FILE_ATTRIBUTE_DIRECTORY) out += 'D';
  return out;
}

CString CSrcFileItem::GetDateText() const {
  const COleDateTime when = COleDateTime::FromTimeT(time_t(UnixTime(m_entry.ftLastWriteTime)));
  CString out;
  FormatLocaleDateTime(&when, out);
  return out;
}

void CSrcFileItem::GetDispInfo(SrcDispInfo& info) {
  if (info.mask & SRC_DI_IMAGE) {
    FetchShellInfo();
    info.image = m_nIcon;
  }
  if (!(info.mask & SRC_DI_TEXT)) return;
  switch (info.subItem) {
    case 0: info.text = Name(m_entry); break;
    case 1: FormatByteSize(FindDataSize(m_entry), info.text); break;
    case 2: info.text = GetShellTypeName(); break;
    case 3: info.text = GetAttrText(); break;
    case 4: info.text = GetDateText(); break;
    default: break;
  }
}

BOOL CSrcFileItem::BeginDrag(CDragInfo* drag, int count) {
  if (!drag->Create(UINT(count), DRAG_KIND_FILES)) return FALSE;
  CString origin;
  if (m_pParent) m_pParent->GetPath(origin);
  drag->SetOrigin(origin);
  return TRUE;
}

BOOL CSrcFileItem::AddToDrag(CDragInfo* drag, int* index) {
  if (!drag->SetFile(m_entry, *index)) return FALSE;
  ++*index;
  return TRUE;
}

// ---- sorting ----

namespace {

// What a row of a folder's list sorts by. A folder sorts as the file row of its own entry wherever it lies (a
// drive's root and the desktop list folders beside files too); other containers listed there ("Computer",
// drives) sort among the folders by their names; a disc's track folder comes last.
struct FileRowKey {
  int rank = 1;  // 0 folders and containers, 1 files, 2 a track folder
  CString name, type;
  ULONGLONG size = 0, time = 0;
};

FileRowKey KeyOfFile(CSrcFileItem& item) {
  FileRowKey key;
  key.rank = IsFolderEntry(*item.GetFindData()) ? 0 : 1;
  key.name = item.GetNameText();
  key.type = item.GetShellTypeName();
  key.size = ULONGLONG(item.GetSize());
  key.time = (ULONGLONG(item.GetFindData()->ftLastWriteTime.dwHighDateTime) << 32) |
             item.GetFindData()->ftLastWriteTime.dwLowDateTime;
  return key;
}

FileRowKey KeyOfRow(CSrcItem* row) {
  // A row that is not a proxy is cast to a file row without a further check, so this comparison
  // suits only lists made of these two kinds.
  if (row->GetType() != SRC_PROXY) return KeyOfFile(*static_cast<CSrcFileItem*>(row));
  CSrcContainer* c = static_cast<CSrcProxyItem*>(row)->GetContainer();
  const CSrcFolder* folder = AsFolder(c);
  FileRowKey key;
  if (folder && folder->IsTrackFolder()) {
    key.rank = 2;
    return key;
  }
  if (folder && c->GetType() == SRC_FOLDER) {
    // The key copies its strings from the temporary row, so it must be complete before the row is
    // released.
    CSrcFileItem* made = new CSrcFileItem(*folder->GetFindData(), c->GetParent());
    key = KeyOfFile(*made);
    made->AddRef(FALSE);
    return key;
  }
  key.rank = 0;
  c->GetName(key.name);
  c->GetTypeName(key.type);
  return key;
}

}  // namespace

int CompareFileItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam) {
  if (!row1 || !row2) return 0;
  const FileRowKey a = KeyOfRow(row1), b = KeyOfRow(row2);
  // Returned without SrcSortDirection, so reversing the order moves nothing across ranks.
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;  // folders first in both directions
  int ascending = 0;
  switch (SrcSortColumn(sortParam)) {
    case 0: ascending = SignOf(strcasecmp(a.name.c_str(), b.name.c_str())); break;
    // Sizes 10 and 20 give 1, which places the second row first. Comparing instead of subtracting
    // avoids wrapping of the unsigned values.
    case 1: ascending = (a.size < b.size) - (a.size > b.size); break;  // the larger first
    case 2: ascending = SignOf(strcasecmp(a.type.c_str(), b.type.c_str())); break;
    case 4: ascending = (a.time < b.time) - (a.time > b.time); break;  // the later first
    // Other columns, such as the attributes in column 3, leave rows of one rank equal.
    default: break;
  }
  return SrcSortDirection(ascending, sortParam);
}
