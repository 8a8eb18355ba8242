#include "FileOps.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

#include "DriveTypes.h"
#include "FilePlace.h"
#include "OutputFile.h"
#include "PathStrings.h"
#include "AppSettings.h"

namespace {

bool HasWildcards(const char* path) { return std::strpbrk(path, "*?") != nullptr; }

// Only '*' and '?' are wildcards: brackets and backslashes stand for themselves.
CString GlobPattern(const char* path) {
  CString out;
  for (const char* p = path; *p; ++p) {
    if (*p == '[' || *p == ']' || *p == '\\') out += '\\';
    out += *p;
  }
  return out;
}

void FillFindData(const char* path, const struct stat& st, FileFindData* data) {
  if (!data) return;
  CString name;
  GetPathFileName(path, name);
  data->name = name;
  data->isFolder = S_ISDIR(st.st_mode);
  data->size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
  data->modified = st.st_mtime;
}

// Opens an existing file for writing without changing it, or creates it exclusively and removes it again.
bool CanOpenOrCreateForWriting(const CString& file) {
  int fd = open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(file.c_str());
  return true;
}

bool ReadAll(int fd, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd, buffer + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

int Percent(ULONGLONG done, ULONGLONG size) {
  if (size < (1ULL << 56)) return static_cast<int>(done * 100 / size);
  return static_cast<int>(static_cast<long double>(done) * 100 / static_cast<long double>(size));
}

// Copies the open source (of the given size) into the open target in 2 MiB blocks.
bool CopyBlocks(int source, ULONGLONG size, int target, CopyProgressProc progress) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
  if (!buffer) return false;
  ULONGLONG copied = 0;
  while (copied < size) {
    const size_t block = static_cast<size_t>(std::min<ULONGLONG>(size - copied, kCopyBufferSize));
    if (!ReadAll(source, buffer.get(), block) || !WriteAll(target, buffer.get(), block)) return false;
    const ULONGLONG before = copied;
    copied += block;
    if (progress && !progress(Percent(before, size))) return false;
  }
  return true;
}

int OpenSource(const char* source, ULONGLONG& size) {
  const int fd = open(source, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  size = static_cast<ULONGLONG>(st.st_size);
  return fd;
}

}  // namespace

BOOL PathExists(const char* path) { return FindFileData(path, nullptr); }

BOOL FindFileData(const char* path, FileFindData* data) {
  if (!path || !*path) return FALSE;
  if (path[std::strlen(path) - 1] == '/') return FALSE;
  struct stat st {};
  if (!HasWildcards(path)) {
    if (stat(path, &st) != 0) return FALSE;
    FillFindData(path, st, data);
    return TRUE;
  }
  glob_t found{};
  const int rc = glob(GlobPattern(path).c_str(), GLOB_NOSORT, nullptr, &found);
  BOOL result = FALSE;
  if (rc == 0 && found.gl_pathc > 0 && stat(found.gl_pathv[0], &st) == 0) {
    FillFindData(found.gl_pathv[0], st, data);
    result = TRUE;
  }
  globfree(&found);
  return result;
}

BOOL FolderExists(const char* folder) {
  if (!folder || !*folder) return FALSE;
  struct stat st {};
  return stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL IsFolderWritable(CString folder) {
  if (folder.empty()) return FALSE;
  AddBackslash(folder);
  // A local file system's root never counts as a writable folder; a network root is tested.
  if (IsDriveRootPath(folder.c_str()) && GetDriveType(folder.c_str()) != DRIVE_REMOTE) return FALSE;
  return CanOpenOrCreateForWriting(folder + kWritableTestFile);
}

BOOL IsFolderWritableSz(const char* folder) { return IsFolderWritable(folder ? folder : ""); }

BOOL IsFileWritable(const char* file) {
  if (!file || !*file) return FALSE;
  // A file reached through a link is as writable as the file it names.
  struct stat st {};
  if (stat(file, &st) == 0 && S_ISREG(st.st_mode)) return access(file, W_OK) == 0;
  return CanOpenOrCreateForWriting(file);
}

BOOL IsFileWritableStr(const CString& file) { return IsFileWritable(file.c_str()); }

BOOL IsSlowSourcePathWith(const CString& path, BOOL forceImage) {
  CString root;
  if (!GetPathRoot(path, root)) return FALSE;
  switch (GetDriveType(path.c_str())) {
    case DRIVE_REMOVABLE:
    case DRIVE_REMOTE:
    case DRIVE_CDROM:
      return forceImage ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

BOOL IsSlowSourcePath(CString path) {
  return IsSlowSourcePathWith(path, GetAppSettings().m_forceImage);
}

BOOL CreateFolderPath(const char* folder) {
  if (!folder || !*folder) return TRUE;
  const CString path = folder;
  size_t pos = path[0] == '/' ? path.find_first_not_of('/') : 0;
  while (pos != CString::npos && pos < path.size()) {
    size_t end = path.find('/', pos);
    const CString part = path.substr(0, end);
    if (!FolderExists(part.c_str()) && mkdir(part.c_str(), 0777) != 0) return FALSE;
    if (end == CString::npos) break;
    pos = path.find_first_not_of('/', end);
  }
  return TRUE;
}

void RemoveFileQuietly(const char* file) {
  if (!file || !*file) return;
  unlink(file);
}

namespace {
std::function<BOOL(const char*)> g_fileSizeCapProbe;
}  // namespace

BOOL FolderCapsFilesBelow4GiB(const char* folder) {
  if (!folder || !*folder) return FALSE;
  if (g_fileSizeCapProbe) return g_fileSizeCapProbe(folder);
  constexpr long kMsdosMagic = 0x4d44;
  struct statfs fs {};
  return statfs(folder, &fs) == 0 && long(fs.f_type) == kMsdosMagic ? TRUE : FALSE;
}

void SetFileSizeCapProbe(std::function<BOOL(const char* folder)> probe) { g_fileSizeCapProbe = std::move(probe); }

BOOL GetDiskSpace(const char* root, ULONGLONG* freeForCaller, ULONGLONG* total, ULONGLONG* totalFree) {
  if (!root || !*root) return FALSE;
  struct statvfs fs {};
  if (statvfs(root, &fs) != 0) return FALSE;
  const ULONGLONG unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  if (freeForCaller) *freeForCaller = unit * fs.f_bavail;
  if (total) *total = unit * fs.f_blocks;
  if (totalFree) *totalFree = unit * fs.f_bfree;
  return TRUE;
}

BOOL CopyOrAppendFile(const char* source, const char* target, UINT flags, CopyProgressProc progress) {
  if (!source || !target || !*target || (flags & COPY_TO_HANDLE)) return FALSE;
  ULONGLONG size = 0;
  const int in = OpenSource(source, size);
  if (in < 0) return FALSE;
  bool ok = false;
  if (flags & (COPY_APPEND | COPY_APPEND_EXISTING)) {
    // Append in place; a failure cuts the target back to the length it had. A link at the target is not
    // followed: what it leads to may be anyone's file.
    int openFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    if (flags & COPY_APPEND) openFlags |= O_CREAT;
    int out = open(target, openFlags, 0666);
    struct stat opened {};
    if (out >= 0 && (fstat(out, &opened) != 0 || !S_ISREG(opened.st_mode))) {  // a FIFO or device is no file
      close(out);
      out = -1;
    }
    if (out >= 0 && fcntl(out, F_SETFL, 0) != 0) {
      close(out);
      out = -1;
    }
    if (out >= 0) {
      const off_t oldEnd = lseek(out, 0, SEEK_END);
      if (oldEnd >= 0) {
        ok = CopyBlocks(in, size, out, progress);
        if (!ok && ftruncate(out, oldEnd) != 0) {
          // nothing more can be done; the result already reports the failure
        }
      }
      if (close(out) != 0) ok = false;
    }
  } else {
    // A new file beside the target takes its name only once it is complete (fileplace::OutputFile). A link at
    // the target is replaced, not followed; a device or FIFO there, or a target that may not be written, is
    // not replaced.
    struct stat seen {};
    const bool exists = lstat(target, &seen) == 0;
    const bool refused = exists && !S_ISLNK(seen.st_mode) && access(target, W_OK) != 0;
    fileplace::OutputFile out(target);
    if (!refused && out.Begin()) {
      ok = CopyBlocks(in, size, out.Descriptor(), progress);
      // A replaced target keeps its permissions.
      if (ok && exists && S_ISREG(seen.st_mode) && fchmod(out.Descriptor(), seen.st_mode & 07777) != 0) ok = false;
      ok = ok && out.Commit();
    }
  }
  close(in);
  if (ok && (flags & COPY_MOVE)) unlink(source);
  return ok ? TRUE : FALSE;
}

BOOL CopyOrAppendFileToHandle(const char* source, int targetFd, UINT flags, CopyProgressProc progress) {
  if (!source || targetFd < 0) return FALSE;
  ULONGLONG size = 0;
  const int in = OpenSource(source, size);
  if (in < 0) return FALSE;
  const bool ok = CopyBlocks(in, size, targetFd, progress);
  close(in);
  if (ok && (flags & COPY_MOVE)) unlink(source);
  return ok ? TRUE : FALSE;
}

CCurDirSaver::CCurDirSaver(const char* directory) {
  if (!getcwd(saved_, sizeof(saved_))) saved_[0] = '\0';
  directory_ = directory ? directory : "";
  if (!directory_.empty() && chdir(directory_.c_str()) != 0) {
    // the directory stays as it was
  }
}

CCurDirSaver::~CCurDirSaver() {
  if (saved_[0] && chdir(saved_) != 0) {
    // nothing to restore to
  }
}
