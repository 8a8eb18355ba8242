#include "SourceReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AddSources.h"
#include "AppMessages.h"
#include "BootImageInfo.h"
#include "CCDJobFSys.h"
#include "FSysTextIds.h"
#include "FsEntry.h"
#include "IsoHostCallbacks.h"
#include "MessageService.h"
#include "OnTheFlyReader.h"
#include "PathStrings.h"
#include "ReportLog.h"
#include "ResStrings.h"
#include "RegularFile.h"
#include "SplitExtent.h"

CSourceReader& GetSourceReader() {
  static CSourceReader reader;
  return reader;
}

int CSourceReader::Ask(UINT textId, const CString& detail) const {
  if (!interactive_) return IDIGNORE;
  MessageRequest request{LoadResString(textId) + "\n" + path_ + "\n" + detail, GetAppName(),
                         MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION};
  return GetMessageService().Show(request);
}

void CSourceReader::LogLine(UINT textId, const CString& path) const {
  if (log_) log_->Write((LoadResString(textId) + path + "\r\n").c_str());
}

int CSourceReader::NoteChanged() {
  const int answer = Ask(IDS_FS_SOURCE_CHANGED, CString());
  if (answer == IDRETRY) return -1;
  if (answer == IDABORT) {
    aborted_ = TRUE;
    return 0;
  }
  LogLine(IDS_FS_SOURCE_CHANGED, path_);
  changed_ = TRUE;
  return 1;
}

CString SourceRefusalText(SourceCheck check, const RefusedLink& link) {
  if (check != SourceCheck::kThroughOthersLink) return LoadResString(IDS_FS_SOURCE_REPLACED);
  if (link.path.empty()) return LoadResString(IDS_FS_THROUGH_OTHERS_LINK);
  return FormatMessageText(LoadResString(IDS_FS_THROUGH_USERS_LINK), {link.path, UserName(link.owner)});
}

void CSourceReader::SetReportLog(CReportLog* log) {
  log_ = log;
  folder_.Close();  // a new run: its folders are opened anew
}

int CSourceReader::OpenInFolder(const CString& path, struct stat& st, OpenRefusal& why, RefusedLink& link) {
  // Files come folder by folder: the folder last opened is kept for the next file of it.
  const size_t slash = path.rfind('/');
  if (slash == CString::npos || slash + 1 == path.size())
    return OpenSourceFile(path, O_RDONLY, FileKind::Regular, &st, &why, &link);
  const size_t folderSize = slash == 0 ? 1 : slash;
  if (!folder_.IsOpen() || folder_.Path().size() != folderSize || path.compare(0, folderSize, folder_.Path()) != 0) {
    if (!folder_.Open(path.substr(0, folderSize), &link)) {
      why = errno == ENOENT ? OpenRefusal::Missing : OpenRefusal::Failed;
      return -1;
    }
  }
  return folder_.OpenFile(path.substr(slash + 1), O_RDONLY, FileKind::Regular, &st, &why, &link);
}

BOOL CSourceReader::OpenFile(const char* path, const SourceIdentity& added) {
  Close();
  aborted_ = FALSE;
  path_ = path ? path : "";
  // A link on a disc or stick that led onto it when it was added may lead elsewhere by now: what opens must
  // stay on the medium the path lies on, whichever road (node or index path) names the file.
  const CString medium = SourceMediumRoot(path_);
  for (;;) {
    OpenRefusal why = OpenRefusal::None;
    RefusedLink link;
    struct stat st {};
    fd_ = OpenInFolder(path_, st, why, link);
    const bool notRegular = why == OpenRefusal::NotRegular;
    const bool offMedium = fd_ >= 0 && !medium.empty() && OpenFileLeadsOffMedium(fd_, medium);
    // Swapped for another file since it was added, or reached through a link another user may change (the
    // opening refused it): not read.
    const SourceCheck check = !link.path.empty()            ? SourceCheck::kThroughOthersLink
                              : fd_ >= 0 && !offMedium ? CheckOpenedSourceAsAdded(fd_, st, path_, added)
                                                       : SourceCheck::kAsNoted;
    const bool replaced = check != SourceCheck::kAsNoted;
    if (fd_ >= 0 && (offMedium || replaced)) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) {
      if (added.inode == 0 || ULONGLONG(st.st_size) == added.size) break;
      const int noted = NoteChanged();
      if (noted > 0) break;
      ::close(fd_);
      fd_ = -1;
      if (noted == 0) return FALSE;
      continue;
    }
    // No second road to the file (a resolved path, another name): what the opening refused stays refused.
    // A FIFO, socket or device in a file's place would block the write or deliver endless data.
    const CString reason = offMedium    ? LoadResString(IDS_FS_LEADS_OFF_MEDIUM)
                           : replaced   ? SourceRefusalText(check, link)
                           : notRegular ? LoadResString(IDS_FS_NOT_REGULAR_FILE)
                                        : GetSystemErrorText(DWORD(-1));
    int answer = Ask(IDS_FS_ERROR_OPENING_FILE, reason);
    if (answer == IDRETRY) continue;
    if (answer == IDIGNORE) {
      LogLine(IDS_FS_ERROR_OPENING_FILE, notRegular || offMedium || replaced ? path_ + " (" + reason + ")" : path_);
      open_ = TRUE;  // no file: reads deliver marker blocks
      return TRUE;
    }
    aborted_ = TRUE;
    return FALSE;
  }
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (seekOffset_) {
    if (lseek(fd_, off_t(seekOffset_), SEEK_SET) < 0) {
      ::close(fd_);
      fd_ = -1;
      seekOffset_ = 0;
      return FALSE;
    }
  }
  seekOffset_ = 0;
  open_ = TRUE;
  return TRUE;
}

BOOL CSourceReader::OpenNode(FileTreeEntry* node) {
  Close();
  aborted_ = FALSE;
  if (!node) return FALSE;
  CBootImageInfo* boot = GetBootSettings();
  if (boot && node->owner == static_cast<void*>(boot)) {
    int fd = -1;
    while (!OpenBootSource(&fd)) {
      path_.clear();
      if (boot->WasImageReplaced()) {
        // The image file was swapped since it was chosen: refused and named as any source is.
        path_ = boot->GetImagePath();
        const CString reason = SourceRefusalText(SourceCheck(boot->WasImageReplaced()), boot->RefusedImageLink());
        const int answer = Ask(IDS_FS_ERROR_OPENING_FILE, reason);
        if (answer == IDRETRY) continue;
        aborted_ = answer == IDABORT;
        LogLine(IDS_FS_ERROR_OPENING_FILE, path_ + " (" + reason + ")");
        return FALSE;
      }
      if (interactive_) {
        int answer = GetMessageService().Show(
            {LoadResString(IDS_FS_BOOT_OPEN_ERROR), GetAppName(), MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION});
        if (answer == IDRETRY) continue;
        aborted_ = answer == IDABORT;
      }
      if (log_) log_->Write((LoadResString(IDS_FS_BOOT_OPEN_ERROR) + "\r\n").c_str());
      return FALSE;
    }
    special_ = boot;
    open_ = TRUE;
    return TRUE;
  }
  auto* owner = static_cast<CFsEntry*>(node->owner);
  if (owner && owner->TestFlags(FSE_SPECIAL)) {
    // The spanned set's info file of the disc being written, or program-supplied data in a file of its own
    // (the HFS volume image).
    CCDJobFSys* job = GetCurrentFSysJob();
    if (job && owner == static_cast<CFsEntry*>(job->m_pLayerlapInfoEntry)) return job->OpenLayerlapInfoSource(owner);
    const char* path = job ? job->GetSpecialSourcePath(owner) : nullptr;
    return path ? OpenFile(path) : FALSE;
  }
  if (node->plugInData && pluginTable_ && pluginTable_->OpenSource) {
    if (!pluginTable_->OpenSource(node)) return FALSE;
    pluginNode_ = node;
    open_ = TRUE;
    return TRUE;
  }
  auto* file = dynamic_cast<CFsFileEntry*>(owner);
  if (!file) return FALSE;
  if (discNumber_ != 0) {
    for (const SPLIT_EXTENT* e = file->GetSplitExtents(); e; e = e->next)
      if (e->discNumber == discNumber_) {
        seekOffset_ = ULONGLONG(e->startBlock) * 2048;
        break;
      }
  }
  return OpenFile(file->GetSourcePath().c_str(), AddedSourceIdentity(*file));
}

BOOL CSourceReader::ReadFile(char* buffer, DWORD bytes) {
  DWORD done = 0;
  while (done < bytes) {
    if (shrank_) {
      std::memset(buffer + done, 0, bytes - done);
      return TRUE;
    }
    ssize_t k = ::read(fd_, buffer + done, bytes - done);
    if (k > 0) {
      done += DWORD(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k == 0) {
      // The file became shorter than its node's length: the rest is zeros, the file is named in the log.
      if (!changed_) {
        const int noted = NoteChanged();
        if (noted < 0) continue;
        if (noted == 0) return FALSE;
      }
      shrank_ = TRUE;
      continue;
    }
    int answer = Ask(IDS_FS_ERROR_READING_FILE, GetSystemErrorText(DWORD(-1)));
    if (answer == IDRETRY) continue;
    if (answer == IDABORT) {
      aborted_ = TRUE;
      return FALSE;
    }
    const CString path = path_;
    Close();
    LogLine(IDS_FS_ERROR_READING_FILE, path);
    std::memset(buffer + done, 0, bytes - done);
    return TRUE;
  }
  return TRUE;
}

DWORD CSourceReader::Read(char* buffer, DWORD bytes) {
  aborted_ = FALSE;
  if (special_) {
    if (special_ == static_cast<void*>(GetBootSettings())) return ReadBootSource(buffer, bytes);
    return 0;
  }
  if (pluginNode_) return pluginTable_ && pluginTable_->ReadSource ? pluginTable_->ReadSource(buffer, bytes) : 0;
  if (fd_ < 0) {
    // Every block begins with the marker, however the reads are cut.
    std::memset(buffer, 0, bytes);
    for (DWORD at = 0; at < bytes; at += 2048)
      std::memcpy(buffer + at, kSourceReadErrorText, std::min<size_t>(bytes - at, std::strlen(kSourceReadErrorText)));
    return bytes;
  }
  return ReadFile(buffer, bytes) ? bytes : 0;
}

DWORD CSourceReader::CopyTo(int fd, ULONGLONG offset, DWORD bytes) {
  if (fd_ < 0 || special_ || pluginNode_ || shrank_) return 0;
  DWORD done = 0;
  while (done < bytes) {
    loff_t at = loff_t(offset + done);
    const ssize_t k = ::copy_file_range(fd_, nullptr, fd, &at, bytes - done, 0);
    if (k > 0) {
      done += DWORD(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    break;
  }
  return done;
}

BOOL CSourceReader::Skip(ULONGLONG bytes) {
  if (fd_ >= 0 && !special_ && !pluginNode_ && !shrank_) return ::lseek(fd_, off_t(bytes), SEEK_CUR) >= 0;
  char scratch[16 * 2048];
  while (bytes > 0) {
    const DWORD n = DWORD(std::min<ULONGLONG>(bytes, sizeof scratch));
    if (Read(scratch, n) != n) return FALSE;
    bytes -= n;
  }
  return TRUE;
}

BOOL CSourceReader::Close() {
  if (!open_ && fd_ < 0 && !special_ && !pluginNode_) return TRUE;
  if (special_) {
    if (special_ == static_cast<void*>(GetBootSettings())) CloseBootSource();
    special_ = nullptr;
  } else if (pluginNode_) {
    if (pluginTable_ && pluginTable_->CloseSource) pluginTable_->CloseSource();
    pluginNode_ = nullptr;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  seekOffset_ = 0;
  open_ = FALSE;
  shrank_ = FALSE;
  changed_ = FALSE;
  return TRUE;
}

namespace {

void Prepare(CReportLog* log, int interactive, IsoCallbacks* table) {
  CSourceReader& r = GetSourceReader();
  r.SetReportLog(log);
  r.SetInteractive(interactive);
  r.SetPluginFileAccess(table);
}
// A node id that the running program does not know is a read error: the stream ends there.
bool gUnknownNode = false;

BOOL OpenFileAccess(const char* path) {
  gUnknownNode = false;
  SourceIdentity added;
  if (path) IndexSourceIdentity(path, added);
  return GetSourceReader().OpenFile(path, added);
}
BOOL OpenNodeAccess(DWORD id) {
  FileTreeEntry* node = ResolveIndexNode(id);
  gUnknownNode = node == nullptr;
  return node ? GetSourceReader().OpenNode(node) : FALSE;
}
DWORD ReadAccess(char* buffer, DWORD bytes) { return GetSourceReader().Read(buffer, bytes); }
BOOL CloseAccess() { return GetSourceReader().Close(); }
DWORD CopyToAccess(int fd, uint64_t offset, DWORD bytes) { return GetSourceReader().CopyTo(fd, offset, bytes); }
BOOL SkipAccess(uint64_t bytes) { return GetSourceReader().Skip(bytes); }
BOOL AbortedAccess() { return gUnknownNode || GetSourceReader().WasAborted(); }

void ForgetLogAccess(CReportLog* log) {
  GetSourceReader().ReleaseFolder();  // the write ended
  if (!log || GetSourceReader().GetReportLog() == log) GetSourceReader().SetReportLog(nullptr);
}

const OnTheFlySourceAccess kAccess = {Prepare,       OpenFileAccess,  OpenNodeAccess, ReadAccess,   CloseAccess,
                                      AbortedAccess, ForgetLogAccess, CopyToAccess,   SkipAccess};

}  // namespace

void InstallSourceReaderAccess() { SetOnTheFlySourceAccess(&kAccess); }
