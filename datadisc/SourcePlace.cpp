#include "SourcePlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "DirRefMap.h"
#include "FsEntry.h"
#include "SplitExtent.h"

namespace {

CString Resolve(const CString& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? CString(buffer) : CString();
}

CString WithoutTrailingSlash(CString path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

CString Join(const CString& folder, const CString& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

CDirRefEntry::Resolved& ResolvedOf(CDirRefEntry* folder) {
  if (!folder->m_resolved) folder->m_resolved = std::make_unique<CDirRefEntry::Resolved>();
  return *folder->m_resolved;
}

}  // namespace

SourceIdentity AddedSourceIdentity(const CFsFileEntry& file) {
  SourceIdentity id;
  id.device = file.GetSourceDevice();
  id.inode = file.GetSourceInode();
  const SPLIT_EXTENT* parts = file.GetSplitExtents();
  id.size = parts ? parts->totalSize : file.GetSize64();
  return id;
}

void NoteSourcePlace(CDirRefEntry* folder, const CString& name, int isLink) {
  if (!folder) return;
  if (!folder->m_resolvedTaken) {
    folder->m_resolvedTaken = true;
    const CString real = Resolve(folder->m_path);
    if (!real.empty() && real != WithoutTrailingSlash(folder->m_path)) ResolvedOf(folder).folder = real;
  }
  const CString path = Join(folder->m_path, name);
  struct stat st;
  if (isLink < 0) isLink = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? 1 : 0;
  if (isLink) {
    const CString real = Resolve(path);
    if (!real.empty()) ResolvedOf(folder).links[name] = real;
  } else if (folder->m_resolved) {
    folder->m_resolved->links.erase(name);
  }
}

CString SourcePlaceWhenAdded(const CString& path) {
  const size_t slash = path.rfind('/');
  if (slash == CString::npos) return path;
  const CString folderPath = slash == 0 ? CString("/") : path.substr(0, slash);
  const CString name = path.substr(slash + 1);
  CDirRefMap& map = GetDirRefMap();
  const CDirRefEntry* folder = map.Find(folderPath);
  if (!folder && folderPath != "/") folder = map.Find(folderPath + "/");
  if (!folder || !folder->m_resolved) return path;
  const auto link = folder->m_resolved->links.find(name);
  if (link != folder->m_resolved->links.end()) return link->second;
  return folder->m_resolved->folder.empty() ? path : Join(folder->m_resolved->folder, name);
}

namespace {

// The file open in fd is the one noted, or a regular file of the user's own at the place (the resolved path
// the source had when it was noted; place() gives it, asked only where the file is another).
template <class Place>
bool IsOpenedAsNoted(int fd, const SourceIdentity& added, const Place& place) {
  if (added.inode == 0) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (ULONGLONG(st.st_dev) == added.device && ULONGLONG(st.st_ino) == added.inode) return true;
  // Another file: taken only where the path led then, through the links it went through then and no other.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // The kernel's name of what was opened (a file deleted since reads with " (deleted)" and matches nothing).
  char opened[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), opened, sizeof opened);
  return n > 0 && size_t(n) < sizeof opened && CString(opened, size_t(n)) == place();
}

}  // namespace

bool IsSourceAsAdded(int fd, const CString& path, const SourceIdentity& added) {
  return IsOpenedAsNoted(fd, added, [&] { return SourcePlaceWhenAdded(path); });
}

NotedSourceFile NoteSourceFile(const CString& path) {
  NotedSourceFile noted;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return noted;
  noted.added.device = ULONGLONG(st.st_dev);
  noted.added.inode = ULONGLONG(st.st_ino);
  noted.added.size = ULONGLONG(st.st_size);
  noted.place = Resolve(path);
  return noted;
}

bool IsSourceFileAsNoted(int fd, const NotedSourceFile& noted) {
  return IsOpenedAsNoted(fd, noted.added, [&] { return noted.place; });
}
