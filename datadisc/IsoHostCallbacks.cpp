#include "IsoHostCallbacks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AppMessages.h"
#include "BootImageInfo.h"
#include "CCDJobFSys.h"
#include "FSysTextIds.h"
#include "FsEntry.h"
#include "ImageIndexFormat.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "SourceIdentities.h"
#include "SourceReader.h"

namespace {

constexpr DWORD kHostBlock = 2048;
// Largest byte count of one type-0 record (a whole number of blocks below 4 GiB).
constexpr uint64_t kMaxRunBytes = 0xFFFFF800u;

struct ImageState {
  int image = -1;
  int index = -1;
  CString imagePath;
  CString indexPath;
  CString failedFile;
  uint64_t totalBlocks = 0;
  // The pending image-data record.
  uint64_t pendingBytes = 0;
  uint64_t pendingOffset = 0;
  FSysProgressProc progress = nullptr;
  std::vector<FileTreeEntry*> nodes;
  // The file each source record's path led to when its entry was added, and its size then.
  SourceIdentities sources;
  bool keepNodes = false;  // a spanned set: ids stay valid from disc to disc
};

ImageState& S() {
  static ImageState s;
  return s;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Creates (always anew) a file for writing; links are not followed.
int CreateOutput(const CString& path) {
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

BOOL WriteRecord(const uint8_t* record, size_t bytes) {
  return S().index >= 0 && IsoWriteFile(S().index, record, bytes, nullptr);
}

BOOL PutRecord(uint16_t length, uint16_t type, uint32_t start, uint32_t bytes, uint32_t value) {
  uint8_t rec[scsc::kRecordHeadBytes] = {};
  scsc::Put16(rec + scsc::kRecLength, length);
  scsc::Put16(rec + scsc::kRecType, type);
  scsc::Put32(rec + scsc::kRecStart, start);
  scsc::Put32(rec + scsc::kRecBytes, bytes);
  scsc::Put32(rec + scsc::kRecValue, value);
  return WriteRecord(rec, sizeof rec);
}

// Writes the pending image-data record when it stands for at least one byte. The run's offset goes into
// the record's 32-bit field; readers take image data in order, so a data file beyond 4 GiB stays readable.
BOOL FlushPending() {
  ImageState& s = S();
  if (s.pendingBytes == 0) return TRUE;
  BOOL ok = PutRecord(16, scsc::kTypeImage, 0, uint32_t(s.pendingBytes), uint32_t(s.pendingOffset));
  s.pendingBytes = 0;
  s.pendingOffset = s.totalBlocks * kHostBlock;
  return ok;
}

DWORD VolumeBlocks() {
  VOLREC* v = GetFSysVolume();
  if (!v) IsoFmtGetVolume(&v, nullptr);
  return v && v->endBlock > v->sessionStart ? v->endBlock - v->sessionStart : 0;
}


const IsoCallbacks kHostCallbacks = {IsoWriteSector,   IsoWriteData,       IsoOpenSource,   IsoCloseSource,
                                     IsoReadSource,    IsoAddImageBlocks,  IsoWriteIndexEntry, IsoOpenIndex,
                                     IsoCloseIndex,    IsoProgress,        IsoCreateImage,  IsoFinishImage,
                                     IsoAppendIndexRecord};
IsoCallbacks gHostCallbacks = kHostCallbacks;

}  // namespace

void SetBuildProgress(FSysProgressProc progress) { S().progress = progress; }
FSysProgressProc GetBuildProgress() { return S().progress; }
IsoCallbacks* GetIsoHostCallbacks() { return &gHostCallbacks; }
const char* GetImageErrorFile() { return S().failedFile.c_str(); }

DWORD RegisterIndexNode(FileTreeEntry* node) {
  auto& nodes = S().nodes;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i] == node) return DWORD(i + 1);
  nodes.push_back(node);
  return DWORD(nodes.size());
}

FileTreeEntry* ResolveIndexNode(DWORD id) {
  auto& nodes = S().nodes;
  return id >= 1 && id <= nodes.size() ? nodes[id - 1] : nullptr;
}

void ResetIndexNodes() {
  if (S().keepNodes) return;
  S().nodes.clear();
  S().sources.Clear();
}

bool IndexSourceIdentity(const CString& path, SourceIdentity& added) {
  uint64_t device = 0, inode = 0, size = 0;
  if (!S().sources.Find(path, device, inode, &size)) return false;
  added.device = device;
  added.inode = inode;
  added.size = size;
  return true;
}

// A spanned set's discs are indexed one after the other and read back later: their node ids stay valid
// until the set is discarded.
void KeepIndexNodes(BOOL keep) {
  S().keepNodes = keep != FALSE;
  if (keep) return;
  S().nodes.clear();
  S().sources.Clear();
}

BOOL IsoWriteFile(int fd, const void* buffer, size_t bytes, size_t* written) {
  ImageState& s = S();
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    ssize_t k = ::write(fd, p + done, bytes - done);
    if (k < 0 && errno == EINTR) continue;
    if (k > 0) {
      done += size_t(k);
      continue;
    }
    int answer = GetMessageService().Show(
        {LoadResString(IDS_FS_WRITE_FAILURE), GetAppName(), MB_RETRYCANCEL | MB_ICONQUESTION});
    if (answer == IDRETRY) continue;
    s.failedFile = s.imagePath;
    if (fd == s.image) s.image = -1;
    if (fd == s.index) s.index = -1;
    close(fd);
    if (written) *written = done;
    return FALSE;
  }
  if (written) *written = done;
  return TRUE;
}

extern "C" {

int IsoCreateImage(const char* imagePath, const char* indexPath) {
  ImageState& s = S();
  s.failedFile.clear();
  CloseFd(s.index);
  CloseFd(s.image);
  ResetIndexNodes();
  s.imagePath = imagePath ? imagePath : "";
  if (indexPath && *indexPath) s.indexPath = indexPath;
  s.image = CreateOutput(s.imagePath);
  if (s.image < 0) {
    s.failedFile = s.imagePath;
    return 0;
  }
  return 1;
}

int IsoWriteSector(const void* sector, DWORD block, DWORD) {
  ImageState& s = S();
  if (s.image < 0) return 0;
  VOLREC* v = GetFSysVolume();
  if (!v) IsoFmtGetVolume(&v, nullptr);
  if (v && block == v->sessionStart) {
    // The session's first block is the program's: a partition map with an HFS volume, else zeros.
    BYTE first[kHostBlock] = {};
    CCDJobFSys* job = GetCurrentFSysJob();
    if (job && !job->BuildPartitionMap(first)) {
      GetMessageService().Show({LoadResString(IDS_FS_PARTITION_MAP_ERROR), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
      return 0;
    }
    return IsoWriteFile(s.image, first, kHostBlock, nullptr);
  }
  return IsoWriteFile(s.image, sector, kHostBlock, nullptr);
}

int IsoWriteData(void* buffer, DWORD, DWORD bytes, DWORD, DWORD) {
  ImageState& s = S();
  if (s.image < 0) return 0;
  size_t padded = (size_t(bytes) + kHostBlock - 1) / kHostBlock * kHostBlock;
  std::memset(static_cast<char*>(buffer) + bytes, 0, padded - bytes);
  return IsoWriteFile(s.image, buffer, padded, nullptr);
}

int IsoOpenSource(FileTreeEntry* node) { return GetSourceReader().OpenNode(node); }
int IsoCloseSource() { return GetSourceReader().Close(); }
DWORD IsoReadSource(char* buffer, DWORD bytes) { return GetSourceReader().Read(buffer, bytes); }

int IsoAddImageBlocks(DWORD, DWORD, DWORD blocks) {
  ImageState& s = S();
  uint64_t add = uint64_t(blocks) * kHostBlock;
  while (add) {
    uint64_t n = std::min(add, kMaxRunBytes - s.pendingBytes);
    s.pendingBytes += n;
    s.totalBlocks += n / kHostBlock;
    add -= n;
    if (s.pendingBytes == kMaxRunBytes && !FlushPending()) return 0;
  }
  return 1;
}

int IsoWriteIndexEntry(FileTreeEntry* node, DWORD, DWORD b) {
  if (!node) return 0;
  // The node's start block in every piece of it: the reader tells later pieces of one file by it.
  const DWORD start = node->start;
  auto* owner = static_cast<CFsEntry*>(node->owner);
  CBootImageInfo* boot = GetBootSettings();
  if (boot && node->owner == static_cast<void*>(boot))
    return FlushPending() && PutRecord(16, scsc::kTypeProgram, start, b, RegisterIndexNode(node));
  if (!owner) return 0;
  if (node->plugInData || owner->TestFlags(FSE_EXTERNAL))
    return FlushPending() && PutRecord(16, scsc::kTypePlugin, start, b, RegisterIndexNode(node));
  auto* file = dynamic_cast<CFsFileEntry*>(owner);
  if (!file) return 0;
  CString path;
  if (owner->TestFlags(FSE_SPECIAL)) {
    // Program-supplied data: the spanned set's info file of the disc being written (read through the node),
    // or a file of its own (the HFS volume image): a source record naming that file.
    CCDJobFSys* job = GetCurrentFSysJob();
    if (job && owner == static_cast<CFsEntry*>(job->m_pLayerlapInfoEntry))
      return FlushPending() && PutRecord(16, scsc::kTypeProgram, start, b, RegisterIndexNode(node));
    const char* special = job ? job->GetSpecialSourcePath(owner) : nullptr;
    if (!special) return 0;
    path = special;
  } else if (file->GetSplitExtents()) {
    return FlushPending() && PutRecord(16, scsc::kTypeProgram, start, b, RegisterIndexNode(node));
  } else {
    path = file->GetSourcePath();
    if (file->GetSourceInode() != 0) {
      const SourceIdentity added = AddedSourceIdentity(*file);
      S().sources.Add(path, added.device, added.inode, added.size);
    }
  }
  if (path.size() > scsc::kMaxSourcePath) return 0;
  std::vector<uint8_t> rec(scsc::kRecordHeadBytes + path.size(), 0);
  scsc::Put16(rec.data() + scsc::kRecLength, uint16_t(rec.size()));
  scsc::Put16(rec.data() + scsc::kRecType, scsc::kTypeSource);
  scsc::Put32(rec.data() + scsc::kRecStart, start);
  scsc::Put32(rec.data() + scsc::kRecBytes, b);
  std::memcpy(rec.data() + scsc::kRecValue, path.data(), path.size());
  return FlushPending() && WriteRecord(rec.data(), rec.size());
}

int IsoOpenIndex(DWORD value) {
  ImageState& s = S();
  CloseFd(s.index);
  s.pendingBytes = 0;
  s.pendingOffset = 0;
  s.totalBlocks = 0;
  // The header holds the image's path whole or not at all: one too long for it, of an image beside the index,
  // is held by its bare name, which the reader takes from the index's folder.
  std::string stored = s.imagePath;
  const size_t imageSlash = stored.rfind('/'), indexSlash = s.indexPath.rfind('/');
  if (stored.size() >= scsc::kImagePathBytes && imageSlash != std::string::npos && indexSlash == imageSlash &&
      stored.compare(0, imageSlash, s.indexPath, 0, indexSlash) == 0)
    stored = stored.substr(imageSlash + 1);
  if (stored.size() >= scsc::kImagePathBytes) {
    s.failedFile = s.indexPath;
    return 0;
  }
  s.index = CreateOutput(s.indexPath);
  if (s.index < 0) {
    s.failedFile = s.indexPath;
    return 0;
  }
  uint8_t header[scsc::kHeaderBytes] = {};
  scsc::Put32(header + scsc::kHdrMagic, scsc::kMagic);
  scsc::Put32(header + scsc::kHdrSize, scsc::kHeaderBytes);
  scsc::Put32(header + scsc::kHdrValue, value);
  std::memcpy(header + scsc::kHdrImagePath, stored.data(), stored.size());
  return WriteRecord(header, sizeof header);
}

int IsoAppendIndexRecord(const WORD* record) {
  if (!record || !FlushPending()) return 0;
  uint16_t length = record[0];
  if (length == 0) return 1;
  std::vector<uint8_t> rec(std::max<size_t>(length, scsc::kRecordHeadBytes), 0);
  uint32_t start, bytes, value;
  std::memcpy(&start, record + 2, 4);
  std::memcpy(&bytes, record + 4, 4);
  std::memcpy(&value, record + 6, 4);
  scsc::Put16(rec.data() + scsc::kRecLength, length);
  scsc::Put16(rec.data() + scsc::kRecType, record[1]);
  scsc::Put32(rec.data() + scsc::kRecStart, start);
  scsc::Put32(rec.data() + scsc::kRecBytes, bytes);
  scsc::Put32(rec.data() + scsc::kRecValue, value);
  if (length > scsc::kRecordHeadBytes)
    std::memcpy(rec.data() + scsc::kRecordHeadBytes, record + 8, length - scsc::kRecordHeadBytes);
  if (S().index < 0 || !WriteRecord(rec.data(), length)) return 0;
  // Zero runs the formatter appends stand for blocks that are not in the image data file.
  S().pendingOffset = S().totalBlocks * kHostBlock;
  return 1;
}

int IsoCloseIndex() {
  ImageState& s = S();
  if (s.index < 0) return 0;
  BOOL ok = FlushPending();
  const uint32_t last = uint32_t(s.totalBlocks * kHostBlock);
  ok = ok && PutRecord(16, scsc::kTypeRunOut, 0, RunOutBlocks(VolumeBlocks()) * kHostBlock, last);
  ok = ok && PutRecord(0, scsc::kTypeRunOut, 0, 0, last);
  if (s.index >= 0 && close(s.index) != 0) ok = FALSE;
  s.index = -1;
  return ok ? 1 : 0;
}

int IsoFinishImage() {
  ImageState& s = S();
  if (s.image < 0) return s.failedFile.empty() ? 1 : 0;
  std::vector<char> zero(kHostBlock, 0);
  BOOL ok = TRUE;
  for (DWORD i = 0, n = RunOutBlocks(VolumeBlocks()); ok && i < n; ++i)
    ok = IsoWriteFile(s.image, zero.data(), kHostBlock, nullptr);
  if (s.image >= 0 && close(s.image) != 0) ok = FALSE;
  s.image = -1;
  return ok ? 1 : 0;
}

int IsoProgress(short percent) {
  FSysProgressProc p = S().progress;
  return p ? p(percent, nullptr, percent, 0) : 1;
}

}  // extern "C"
