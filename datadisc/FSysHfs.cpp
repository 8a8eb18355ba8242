// The HFS hybrid part of the data-disc job: the attached HFS volume, the hidden entry "Q9HFSVOL.___" that
// carries its image in the ISO 9660 tree, the copy of the volume before the layout, the shared files' places
// after it, and the partition map in the disc's first block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <vector>

#include "AddSources.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "DragInfo.h"
#include "CCDJobFSys.h"
#include "FileOps.h"
#include "FsEntry.h"
#include "FsFindData.h"
#include "FSysEditor.h"
#include "FSysTextIds.h"
#include "HfsTextIds.h"
#include "IsoHostCallbacks.h"
#include "MessageService.h"
#include "NotedFile.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "SourceReader.h"
#include "TempFiles.h"
#include "TreeRemoval.h"

void FSysSetStatusText(const char* text);

namespace {

constexpr const char* kVolumeEntryName = "Q9HFSVOL.___";
constexpr DWORD kCopyStepBlocks = 16;  // 2048-byte blocks per read of a raw partition copy
constexpr DWORD kParkedStart = 0x40000000;  // shared files' start before their places are known

void ShowHfsError(int code, int code2, const char* detail = nullptr) {
  ShowErrorCodeBox(IDS_HFS_PREPARE_ERROR, code, code2, detail);
}

void Exclaim(const CString& text) {
  GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONEXCLAMATION});
}

// A dropped volume that cannot be read (gone, changed or not HFS since the browser listed it).
// A volume file refused (refusal: its path and why) is named as a refused source is.
void ShowHfsVolumeUnreadable(const CString& refusal) {
  Exclaim(refusal.empty() ? LoadResString(IDS_HFS_READ_ERROR) : LoadResString(IDS_FS_ERROR_OPENING_FILE) + refusal);
}

// Every file of the tree with FSE_HFSFILE.
void CollectHfsFiles(CFsDirEntry* folder, std::vector<CFsFileEntry*>& out) {
  for (CFsFileEntry* f : folder->GetFiles())
    if (f->TestFlags(FSE_HFSFILE)) out.push_back(f);
  for (CFsDirEntry* d = folder->GetFirstSubdir(); d; d = d->GetNextSibling()) CollectHfsFiles(d, out);
}

}  // namespace

// Both attach calls mount the new volume before the attached one goes: a volume that cannot be read leaves
// the attached one as it was, and the answer is FALSE.
BOOL CCDJobFSys::AttachHfsVolume(int hostAdapter, int target, int lun, int partitionIndex) {
  FSysSetStatusText(LoadResString(IDS_HFS_ADDING).c_str());
  bool attached = m_bHfsAttached && !m_pHfsSourceFile && m_dwHfsIds[0] == DWORD(hostAdapter) &&
                  m_dwHfsIds[1] == DWORD(target) && m_dwHfsIds[3] == DWORD(partitionIndex);
  if (!attached) {
    HFS_PARTITION_INFO part;
    short ref = 0;
    const DWORD ids[4] = {DWORD(hostAdapter), DWORD(target), DWORD(lun), DWORD(partitionIndex)};
    attached = target >= 0 && target <= 7 && partitionIndex >= 1 &&
               Q9volGetPartitions(BYTE(hostAdapter), BYTE(target), partitionIndex, nullptr, &part) == HFS_OK &&
               Q9volMountDevice(BYTE(hostAdapter), BYTE(target), partitionIndex, &part, &ref) == HFS_OK &&
               TakeMountedHfsVolume(ref, part, ids, nullptr, nullptr);
  }
  MakeHfsVolumeEntry();
  FSysSetStatusText("");
  return attached;
}

BOOL CCDJobFSys::AttachHfsVolumeFile(const char* imagePath, int partitionIndex) {
  FSysSetStatusText(LoadResString(IDS_HFS_ADDING).c_str());
  m_strHfsRefusal.clear();
  // Opened without following a link another user may change (such a one is refused and named); the volume
  // is read from this descriptor until it goes.
  std::FILE* f = nullptr;
  if (imagePath && *imagePath && partitionIndex >= 1) {
    struct stat st {};
    RefusedLink link;
    const int fd = OpenSourceFile(imagePath, O_RDONLY, FileKind::Regular, &st, nullptr, &link);
    if (fd >= 0 && !(f = ::fdopen(fd, "rb"))) ::close(fd);
    if (!link.path.empty())
      m_strHfsRefusal = CString(imagePath) + " (" + SourceRefusalText(SourceCheck::kThroughOthersLink, link) + ")";
  }
  HFS_PARTITION_INFO part;
  short ref = 0;
  const DWORD ids[4] = {0, 0, 0, DWORD(partitionIndex)};
  const bool attached = f && Q9volGetImageVolumes(f, partitionIndex, nullptr, &part) == HFS_OK &&
                        Q9volMountFile(f, part.startBlock, &ref) == HFS_OK &&
                        TakeMountedHfsVolume(ref, part, ids, f, imagePath);
  if (f && !attached) std::fclose(f);
  if (attached) m_hfsNotedAt = FileClockNow();
  MakeHfsVolumeEntry();
  FSysSetStatusText("");
  return attached;
}

bool CCDJobFSys::HfsVolumeFileStatus(struct stat& st) const {
  return m_pHfsSourceFile && ::fstat(fileno(m_pHfsSourceFile), &st) == 0;
}

BOOL CCDJobFSys::TakeMountedHfsVolume(short ref, const HFS_PARTITION_INFO& part, const DWORD (&ids)[4],
                                       std::FILE* source, const char* sourcePath) {
  ULONGLONG size = 0;
  DWORD alloc = 0;
  if (Q9volGetImageSize(ref, &size, TRUE, &alloc) != HFS_OK) {
    Q9volUnmount(ref);
    return FALSE;
  }
  RemoveHfsVolume();
  std::copy(std::begin(ids), std::end(ids), std::begin(m_dwHfsIds));
  m_hfsPartition = part;
  m_pHfsSourceFile = source;
  if (sourcePath) m_strHfsSourcePath = sourcePath;
  m_wHfsVRef = WORD(ref);
  m_dwHfsSizes[0] = m_dwHfsSizes[1] = DWORD(size);
  m_dwHfsSizes[2] = alloc;
  m_strHfsVolumeName = part.volumeName;
  MacRomanToAnsi(m_strHfsVolumeName);
  m_bHfsAttached = TRUE;
  return TRUE;
}

BOOL CCDJobFSys::MakeHfsVolumeEntry() {
  if (m_pHfsEntry && m_pRoot) RemoveTreeEntries(*this, {m_pHfsEntry});
  m_pHfsEntry = nullptr;
  if (!m_bHfsAttached || !m_pRoot) return FALSE;
  FsFindData data;
  data.attributes = FILE_ATTRIBUTE_HIDDEN;
  data.lastWrite = FileTimeFromUnix(std::time(nullptr));
  data.size = m_bHfsShared ? ULONGLONG(m_dwHfsSizes[1]) : ULONGLONG(m_hfsPartition.blockCount) * 512;
  data.longName = kVolumeEntryName;
  data.shortName = kVolumeEntryName;
  m_pHfsEntry = new CFsFileEntry(data, nullptr, m_pRoot, FSL_ISO);
  m_pHfsEntry->SetFlags(FSE_SPECIAL);
  m_pRoot->AddFile(m_pHfsEntry, TRUE);
  return TRUE;
}

BOOL CCDJobFSys::RemoveHfsFiles() {
  if (m_bHfsShared && m_pRoot) {
    std::vector<CFsFileEntry*> files;
    CollectHfsFiles(m_pRoot, files);
    RemoveTreeEntries(*this, std::vector<CFsEntry*>(files.begin(), files.end()));
  }
  m_bHfsShared = FALSE;
  return TRUE;
}

BOOL CCDJobFSys::RemoveHfsVolume() {
  RemoveHfsFiles();
  if (m_pHfsEntry && m_pRoot) RemoveTreeEntries(*this, {m_pHfsEntry});
  m_pHfsEntry = nullptr;
  if (m_bHfsAttached) Q9volUnmount(short(m_wHfsVRef));
  m_bHfsAttached = FALSE;
  m_wHfsVRef = 0;
  if (m_pHfsSourceFile) std::fclose(m_pHfsSourceFile);
  m_pHfsSourceFile = nullptr;
  m_strHfsSourcePath.clear();
  m_strHfsVolumeName.clear();
  m_hfsPartition = HFS_PARTITION_INFO{};
  RemoveTempFile(m_szHfsImageFile.c_str());
  m_szHfsImageFile.clear();
  return TRUE;
}

void CCDJobFSys::SetHfsFilesShared(BOOL shared) {
  m_bHfsShared = shared && m_bHfsAttached;
  MakeHfsVolumeEntry();
}

int CCDJobFSys::CopyHfsVolume() {
  if (!m_bHfsAttached || !m_pHfsEntry) return 0;
  RemoveTempFile(m_szHfsImageFile.c_str());
  m_szHfsImageFile.clear();
  if (!RegisterTempFile(GetTempPath().c_str(), "HFS", 0, m_szHfsImageFile, 0)) {
    ShowHfsError(1, 1, GetTempPath().c_str());
    return 1;
  }
  const short ref = short(m_wHfsVRef);
  const int fd = OpenRegularFile(m_szHfsImageFile.c_str(), O_RDWR | O_NOFOLLOW);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) {
    if (fd >= 0) ::close(fd);
    ShowHfsError(1, 1, m_szHfsImageFile.c_str());
    return 1;
  }
  if (!m_bHfsShared) {
    // The partition as it is, block by block; the part past its end (up to a whole 2048-byte block) is zeros.
    if (FSysProgressProc p = GetBuildProgress()) p(0, LoadResString(IDS_HFS_COPYING).c_str(), 0, 0);
    const ULONGLONG bytes = ULONGLONG(m_hfsPartition.blockCount) * 512;
    const DWORD total = DWORD((ULONGLONG(m_hfsPartition.blockCount) + 3) / 4);
    std::vector<BYTE> buffer(kCopyStepBlocks * 2048);
    for (DWORD done = 0; done < total;) {
      if (ReportBuildProgress(int(ULONGLONG(done) * 100 / total))) {
        ::close(fd);
        return 1;
      }
      const DWORD step = std::min(kCopyStepBlocks, total - done);
      const ULONGLONG offset = ULONGLONG(done) * 2048;
      std::fill(buffer.begin(), buffer.end(), 0);
      DWORD n = DWORD(std::min<ULONGLONG>(ULONGLONG(step) * 2048, bytes - offset));
      if (Q9volRead(ref, HFS_AREA_VOLUME, &n, offset, buffer.data()) != HFS_OK) {
        ::close(fd);
        Exclaim(LoadResString(IDS_HFS_READ_ERROR) + " " + m_szHfsImageFile);
        return 1;
      }
      if (!IsoWriteFile(fd, buffer.data(), size_t(step) * 2048, nullptr)) {
        ::close(fd);
        Exclaim(LoadResString(IDS_HFS_WRITE_ERROR) + " " + m_szHfsImageFile);
        return 1;
      }
      done += step;
    }
    ::close(fd);
    return 0;
  }
  // Shared files: a compact copy whose forks lie in single extents, so each shared file is one run of blocks.
  std::FILE* out = ::fdopen(fd, "w+b");
  if (!out) {
    ::close(fd);
    ShowHfsError(1, 1, m_szHfsImageFile.c_str());
    return 1;
  }
  if (FSysProgressProc p = GetBuildProgress()) p(0, LoadResString(IDS_HFS_ADDING).c_str(), 0, 0);
  ULONGLONG size = m_dwHfsSizes[0];
  const int rc = Q9volCopyToFile(ref, &size, m_dwHfsSizes[2], out, ReportBuildProgress);
  if (std::fclose(out) != 0 && rc == HFS_OK) {
    ShowHfsError(2, HFS_STREAM_ERROR, m_szHfsImageFile.c_str());
    return HFS_STREAM_ERROR;
  }
  if (rc != HFS_OK) {
    ShowHfsError(2, rc, m_szHfsImageFile.c_str());
    return rc;
  }
  m_dwHfsSizes[1] = DWORD(size);
  for (FileTreeEntry* n : {m_pHfsEntry->GetIsoNode(), m_pHfsEntry->GetJolietNode()}) FteSetLength(n, size);
  m_pHfsEntry->UpdateNodes();
  return 0;
}

BOOL CCDJobFSys::UpdateHfsCatalog() {
  if (!m_bHfsAttached || !m_bHfsShared || !m_pHfsEntry || m_szHfsImageFile.empty()) return TRUE;
  std::FILE* f = OpenRegularStream(m_szHfsImageFile.c_str(), "rb");
  if (!f) {
    ShowHfsError(3, 1, m_szHfsImageFile.c_str());
    return FALSE;
  }
  short ref = 0;
  int rc = Q9volMountFile(f, 0, &ref);
  if (rc != HFS_OK) {
    std::fclose(f);
    ShowHfsError(4, rc, m_szHfsImageFile.c_str());
    return FALSE;
  }
  DWORD alloc = 0, firstAlloc = 0;
  rc = Q9volGetAllocInfo(ref, &alloc, &firstAlloc);
  if (rc == HFS_OK && (alloc % 2048 != 0 || firstAlloc % 4 != 0)) rc = HFS_DAMAGED;  // not on whole disc blocks
  if (rc == HFS_OK) {
    // The volume entry's start is this layout's: the shared files lie at their forks' places inside it.
    const DWORD base = m_pHfsEntry->GetIsoNode()->start + firstAlloc / 4;
    std::vector<CFsFileEntry*> files;
    CollectHfsFiles(m_pRoot, files);
    for (CFsFileEntry* file : files) {
      const auto* info = reinterpret_cast<const HfsCatalogInfo*>(file->GetHfsInfo());
      if (!info) continue;
      BYTE name[32] = {};
      std::memcpy(name, info->name, std::min<size_t>(size_t(info->name[0]) + 1, sizeof name));
      HFS_CATINFO query;
      query.vRefNum = ref;
      query.dirId = info->parentId;
      query.name = name;
      if (Q9volGetCatInfo(&query) != HFS_OK || (query.attributes & kHfsAttrFolder)) continue;
      const DWORD start = base + DWORD(ULONGLONG(query.dataStartBlock) * alloc / 2048);
      file->GetIsoNode()->start = start;
      file->GetJolietNode()->start = start;
      file->UpdateNodes();
    }
  } else {
    ShowHfsError(5, rc);
  }
  Q9volUnmount(ref);
  std::fclose(f);
  return rc == HFS_OK;
}

int CCDJobFSys::LayoutWithHfs() {
  if (!m_bHfsAttached || !m_bHfsShared || !m_pHfsEntry) return IsoFmtLayout();
  // First the shared files wait far past any data, so that this layout places everything else as the final
  // one will; then they take their places inside the volume entry as placed, and the final layout keeps it.
  std::vector<CFsFileEntry*> files;
  CollectHfsFiles(m_pRoot, files);
  for (CFsFileEntry* f : files) {
    f->GetIsoNode()->start = f->GetJolietNode()->start = kParkedStart;
    f->UpdateNodes();
  }
  int error = IsoFmtLayout();
  if (error) return error;
  const DWORD volumeStart = m_pHfsEntry->GetIsoNode()->start;
  if (!UpdateHfsCatalog()) return 1;
  error = IsoFmtLayout();
  if (!error && m_pHfsEntry->GetIsoNode()->start != volumeStart) error = 1;  // the files would miss their data
  return error;
}

BOOL CCDJobFSys::BuildPartitionMap(BYTE* block) {
  std::memset(block, 0, 2048);
  if (!m_bHfsAttached || !m_pHfsEntry) return TRUE;
  const DWORD blocks =
      m_bHfsShared ? DWORD((ULONGLONG(m_dwHfsSizes[1]) + 511) / 512) : m_hfsPartition.blockCount;
  BYTE name[33] = {};
  const size_t n = strnlen(m_hfsPartition.volumeName, 27);
  name[0] = BYTE(n);
  std::memcpy(name + 1, m_hfsPartition.volumeName, n);
  const DWORD start = m_pHfsEntry->GetIsoNode()->start;
  if (start > 0xFFFFFFFFu / 4) return FALSE;
  Q9volBuildPartitionMap(blocks, start * 4, name, block);
  return TRUE;
}

BOOL CCDJobFSys::WriteHfsVolumeLine(CString& out) const {
  out.clear();
  if (!m_bHfsAttached) return FALSE;
  // The volume's Mac Roman name is written as UTF-8, as every name of the project is.
  CString volumeName = m_hfsPartition.volumeName;
  MacRomanToAnsi(volumeName);
  auto quoted = [](const CString& text) {
    CString q = "\"";
    for (char c : text) q += c == '"' ? CString("\"\"") : CString(1, c);
    return q + "\"";
  };
  char head[64];
  if (m_pHfsSourceFile) {
    // A volume of an image file: the partition's index and the file.
    std::snprintf(head, sizeof head, "HFSVOL FILE %d ", int(m_dwHfsIds[3]));
    out = CString(head) + quoted(m_strHfsSourcePath) + " " + quoted(volumeName);
    return TRUE;
  }
  std::snprintf(head, sizeof head, "HFSVOL SCSI %d %d %d %d ", int(m_dwHfsIds[0]), int(m_dwHfsIds[1]),
                int(m_dwHfsIds[2]), int(m_dwHfsIds[3]));
  out = CString(head) + quoted(volumeName);
  return TRUE;
}

const char* CCDJobFSys::GetSpecialSourcePath(const CFsEntry* entry) const {
  if (entry && entry == m_pHfsEntry && !m_szHfsImageFile.empty()) return m_szHfsImageFile.c_str();
  return nullptr;
}

BOOL CCDJobFSys::IsHfsVolumeAttached(const HFS_VOLUME_SOURCE& v) const {
  if (!m_bHfsAttached || m_dwHfsIds[3] != DWORD(v.partitionIndex)) return FALSE;
  if (!v.imagePath.empty()) return m_pHfsSourceFile && m_strHfsSourcePath == v.imagePath;
  return !m_pHfsSourceFile && m_dwHfsIds[0] == DWORD(v.hostAdapter) && m_dwHfsIds[1] == DWORD(v.target);
}

BOOL CCDJobFSys::AttachHfsVolumeOf(const HFS_VOLUME_SOURCE& v) {
  if (!v.imagePath.empty()) return AttachHfsVolumeFile(v.imagePath.c_str(), v.partitionIndex);
  return AttachHfsVolume(v.hostAdapter, v.target, v.lun, v.partitionIndex);
}

BOOL CCDJobFSys::DropHfsVolume(const CDragInfo* drag) {
  uintptr_t value = 0;
  if (m_bHfsShared || !drag->GetValue(value, 0) || !value) return FALSE;
  const auto* volume = reinterpret_cast<const HFS_VOLUME_SOURCE*>(value);
  if (IsHfsVolumeAttached(*volume)) return TRUE;
  if (m_bHfsAttached &&
      GetMessageService().Show({LoadResString(IDS_HFS_REPLACE_VOLUME), GetAppName(), MB_YESNO | MB_ICONQUESTION}) != IDYES)
    return FALSE;
  if (AttachHfsVolumeOf(*volume)) return TRUE;
  ShowHfsVolumeUnreadable(m_strHfsRefusal);
  return FALSE;
}

BOOL CCDJobFSys::DropHfsEntries(const CDragInfo* drag, CFsDirEntry* folder) {
  uintptr_t value = 0;
  if (!drag->GetValue(value, 0) || !value) return FALSE;
  const auto* volume = reinterpret_cast<const HFS_VOLUME_SOURCE*>(value);
  // The entries' volume is attached first; files of another volume cannot be shared with this one.
  if (!IsHfsVolumeAttached(*volume)) {
    if (m_bHfsShared) return FALSE;
    if (!AttachHfsVolumeOf(*volume)) {
      ShowHfsVolumeUnreadable(m_strHfsRefusal);
      return FALSE;
    }
  }
  std::vector<CFsFileEntry*> before;
  CollectHfsFiles(m_pRoot, before);
  if (m_pFrame) m_pFrame->TreeGoing();  // no row or item points into the tree while it grows
  // Entries go through the checks of every added source (names, nesting, clashes); a folder brings its
  // contents, read from the job's own mount of the volume.
  folder->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  bool changed = false;
  for (UINT i = 1; i < drag->Count(); ++i) {
    if (!drag->GetValue(value, int(i)) || !value) continue;
    HfsCatalogInfo info = HfsCatalogInfoOf(*reinterpret_cast<const HFS_CATINFO*>(value));
    info.volumeRef = short(m_wHfsVRef);
    WORD status = 0;
    if (folder->AddFromSource(&info, nullptr, FSA_HFS | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr,
                              info.isFolder, nullptr))
      changed = true;
    if (status & FSAS_CANCELLED) break;
  }
  FSysSetStatusText("");
  std::vector<CFsFileEntry*> after;
  CollectHfsFiles(m_pRoot, after);
  if (after.size() > before.size()) SetHfsFilesShared(TRUE);
  return changed;
}
