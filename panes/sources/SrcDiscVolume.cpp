/*
 * Reads the file tree of a disc by SCSI commands and shows it as folders and files. ReadDiscVolume
 * finds the last session, has the session import build a tree from it, and copies that into plain
 * DiscVolumeFolder nodes, so the import's objects can go. CSrcDiscFolder then fills its children
 * and rows from these nodes without reading the drive. Each folder holds a share of the volume,
 * which keeps the nodes alive while they are shown.
 */
#include "SrcDiscVolume.h"

#include <cstring>
#include <ctime>
#include <initializer_list>

#include "DriveTypes.h"
#include "FsEntry.h"
#include "SessionImport.h"
#include "SystemInfo.h"
#include "aspi.h"
#include "scsireq.h"

namespace {

constexpr DWORD kBlock = 2048;

DWORD VolumeBe32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

bool VolumeSendIn(int adapter, int target, int lun, std::initializer_list<BYTE> cdb, BYTE* data, DWORD length) {
  BYTE templ[1 + kMaxCdbLength] = {};
  templ[0] = BYTE(cdb.size());
  std::memcpy(templ + 1, cdb.begin(), cdb.size());
  BYTE sense[64] = {};
  SCSI_REQUEST request;
  InitScsiRequest(&request, templ, BYTE(adapter), BYTE(target), BYTE(lun), SCSI_DIR_IN, sense, sizeof sense, data,
                  length);
  return ScsiResultOk(HvlSendCommand(0, 0, &request));
}

// The first block of the last session and the first block after the disc's data.
bool DiscExtent(int adapter, int target, int lun, DWORD& start, DWORD& end) {
  BYTE capacity[8] = {};
  if (!VolumeSendIn(adapter, target, lun, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, capacity, sizeof capacity)) return false;
  // READ CAPACITY reports the address of the last block, so 299999 gives an end of 300000. An
  // answer of 0xFFFFFFFF wraps to 0, and the comparison at the end rejects it.
  end = VolumeBe32(capacity) + 1;
  BYTE sessions[12] = {};
  // Format 1 gives the start of the last session's first track in bytes 8 to 11. If the drive
  // refuses it, the session is taken to start at block 0.
  start = VolumeSendIn(adapter, target, lun, {0x43, 0, 1, 0, 0, 0, 0, 0, sizeof sessions, 0}, sessions, sizeof sessions)
              ? VolumeBe32(sessions + 8)
              : 0;
  return start < end;
}

FILETIME FileTimeOf(const FsDateTime& local) {
  FILETIME out{};
  if (!local.valid) return out;
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // A value of -1 leaves it to mktime to work out daylight saving time.
  tm.tm_isdst = -1;
  const long long seconds = std::mktime(&tm);
  if (seconds < -11644473600LL) return out;
  // FILETIME counts steps of 100 nanoseconds from 1601, which is 11644473600 seconds before 1970,
  // so midnight UTC on 1 January 1970 becomes 116444736000000000.
  const ULONGLONG v = ULONGLONG(seconds + 11644473600LL) * 10000000ULL;
  out.dwLowDateTime = DWORD(v);
  out.dwHighDateTime = DWORD(v >> 32);
  return out;
}

WIN32_FIND_DATA FindDataOf(const CFsEntry& e, BOOL joliet) {
  WIN32_FIND_DATA out{};
  SetFindDataName(out, (joliet ? e.GetJolietName() : e.GetIsoName()).c_str());
  out.dwFileAttributes = FILE_ATTRIBUTE_READONLY;
  if (e.IsDirectory()) out.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (e.IsHidden(joliet)) out.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  if (!e.IsDirectory()) {
    const ULONGLONG size = e.GetSize64();
    out.nFileSizeHigh = DWORD(size >> 32);
    out.nFileSizeLow = DWORD(size);
  }
  FsDateTime date;
  if (e.GetDate(date, joliet)) out.ftLastWriteTime = FileTimeOf(date);
  out.ftCreationTime = out.ftLastAccessTime = out.ftLastWriteTime;
  return out;
}

void CopyTree(const CFsDirEntry& from, BOOL joliet, DiscVolumeFolder& to) {
  const DWORD skip = joliet ? FSE_NOJOLIET : FSE_NOISO;
  for (const CFsFileEntry* f : from.GetFiles())
    if (!f->TestFlags(skip)) to.files.push_back(FindDataOf(*f, joliet));
  for (const CFsDirEntry* d = from.GetFirstSubdir(); d; d = d->GetNextSibling()) {
    // A folder left out of the chosen name set is skipped with everything below it.
    if (d->TestFlags(skip)) continue;
    to.folders.emplace_back();
    to.folders.back().entry = FindDataOf(*d, joliet);
    CopyTree(*d, joliet, to.folders.back());
  }
}

}  // namespace

std::shared_ptr<const DiscVolumeFolder> ReadDiscVolume(int adapter, int target, int lun) {
  SessionImportRun run;
  if (!DiscExtent(adapter, target, lun, run.sessionStart, run.sessionEnd)) return nullptr;
  run.read = [=](DWORD first, DWORD count, BYTE* out, DWORD* error) {
    // READ(10) has 16 bits for the count, so one request must stay below 65536 blocks, and out
    // needs room for count * 2048 bytes.
    const bool ok = VolumeSendIn(adapter, target, lun,
                           {0x28, 0, BYTE(first >> 24), BYTE(first >> 16), BYTE(first >> 8), BYTE(first), 0,
                            BYTE(count >> 8), BYTE(count), 0},
                           out, count * kBlock);
    if (!ok) *error = 0x30200;  // unreadable block
    return ok;
  };
  run.retries = 0;
  run.quiet = TRUE;
  run.detached = TRUE;
  if (!CheckSessionPvd(run, FALSE, nullptr)) return nullptr;
  auto root = std::make_unique<CFsDirEntry>(nullptr, nullptr, nullptr);
  if (!ImportSessionTree(run, root.get())) return nullptr;
  auto volume = std::make_shared<DiscVolumeFolder>();
  volume->entry.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  // foundJoliet is read only after the import; it picks the names, the hidden flags and the
  // entries to skip.
  CopyTree(*root, run.foundJoliet, *volume);
  return volume;
}

void AddDiscVolumeFolders(CSrcContainer* into, const std::shared_ptr<const DiscVolumeFolder>& volume,
                          const DiscVolumeFolder& folder) {
  for (auto it = folder.folders.rbegin(); it != folder.folders.rend(); ++it)
    into->AdoptChild(new CSrcDiscFolder(volume, *it, into), true);
}

void AddDiscVolumeFiles(CSrcContainer* into, const DiscVolumeFolder& folder) {
  for (const WIN32_FIND_DATA& file : folder.files) into->AppendItem(new CSrcDiscFileItem(file, into));
}

CSrcDiscFolder::CSrcDiscFolder(std::shared_ptr<const DiscVolumeFolder> volume, const DiscVolumeFolder& folder,
                               CSrcContainer* parent)
    : CSrcFolder(folder.entry, parent), m_volume(std::move(volume)), m_folder(folder) {
  m_nDriveType = DRIVE_CDROM;
  m_bHasSubfolders = m_folder.folders.empty() ? FALSE : TRUE;
}

BOOL CSrcDiscFolder::FillChildren(BOOL deep) {
  if (m_bChildrenFilled) return TRUE;
  // Old children are released first, so that filling again does not double them.
  ReleaseChildren();
  m_bChildrenFilled = TRUE;
  AddDiscVolumeFolders(this, m_volume, m_folder);
  if (deep)
    for (CSrcContainer* child : m_children) child->FillChildren(TRUE);
  return TRUE;
}

BOOL CSrcDiscFolder::FillItems() {
  if (IsLocked()) return TRUE;
  // Each call builds the rows anew from the same node, so the old ones have to go first.
  ClearItems(FALSE);
  AddDiscVolumeFiles(this, m_folder);
  return TRUE;
}
