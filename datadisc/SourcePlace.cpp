#include "SourcePlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "DirRefMap.h"
#include "FsEntry.h"
#include "SplitExtent.h"

namespace {

CString Resolve(const CString& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? CString(buffer) : CString();
}

CString PlaceWithoutTrailingSlash(CString path) {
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

// The folder whose place its reader knows (KnownFolderPlaceScope), nullptrs when none.
thread_local const CString* t_knownPlacePath = nullptr;
thread_local const CString* t_knownReal = nullptr;

CString ResolveFolder(const CString& path) {
  if (t_knownPlacePath && !t_knownReal->empty() && *t_knownPlacePath == path) return *t_knownReal;
  return Resolve(path);
}

}  // namespace

KnownFolderPlaceScope::KnownFolderPlaceScope(const CString& path, const CString& real)
    : previousPath_(t_knownPlacePath), previousReal_(t_knownReal) {
  t_knownPlacePath = &path;
  t_knownReal = &real;
}

KnownFolderPlaceScope::~KnownFolderPlaceScope() {
  t_knownPlacePath = previousPath_;
  t_knownReal = previousReal_;
}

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
    folder->m_notedAt = FileClockNow();
    const CString real = ResolveFolder(folder->m_path);
    if (!real.empty() && real != PlaceWithoutTrailingSlash(folder->m_path)) ResolvedOf(folder).folder = real;
  }
  struct stat st;
  if (isLink < 0) isLink = ::lstat(Join(folder->m_path, name).c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? 1 : 0;
  if (isLink) {
    const CString real = Resolve(Join(folder->m_path, name));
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

// The moment files were first added from the path's folder (0: not known): a file saved anew since is not
// older.
int64_t NotedAtOfFolder(const CString& path) {
  const size_t slash = path.rfind('/');
  if (slash == CString::npos) return 0;
  const CString folderPath = slash == 0 ? CString("/") : path.substr(0, slash);
  CDirRefMap& map = GetDirRefMap();
  const CDirRefEntry* folder = map.Find(folderPath);
  if (!folder && folderPath != "/") folder = map.Find(folderPath + "/");
  return folder ? folder->m_notedAt : 0;
}

}  // namespace

SourceCheck CheckSourceAsAdded(int fd, const CString& path, const SourceIdentity& added) {
  return CheckOpenedSource(fd, path, added.device, added.inode, added.inode ? NotedAtOfFolder(path) : 0,
                           [&] { return SourcePlaceWhenAdded(path); });
}

SourceCheck CheckOpenedSourceAsAdded(int fd, const struct stat& st, const CString& path, const SourceIdentity& added) {
  if (added.inode == 0 || (ULONGLONG(st.st_dev) == added.device && ULONGLONG(st.st_ino) == added.inode))
    return SourceCheck::kAsNoted;
  return CheckOpenedIdentity(fd, st, added.device, added.inode, NotedAtOfFolder(path),
                             [&] { return SourcePlaceWhenAdded(path); });
}

bool IsSourceAsAdded(int fd, const CString& path, const SourceIdentity& added) {
  return CheckSourceAsAdded(fd, path, added) == SourceCheck::kAsNoted;
}

NotedSourceFile NoteSourceFile(const CString& path) {
  const NotedFile file = NoteFile(path);
  NotedSourceFile noted;
  if (file.inode == 0) return noted;
  noted.added.device = file.device;
  noted.added.inode = file.inode;
  noted.added.size = file.size;
  noted.place = file.place;
  noted.notedAt = file.notedAt;
  noted.path = path;
  return noted;
}

SourceCheck CheckSourceFileAsNoted(int fd, const NotedSourceFile& noted) {
  return CheckOpenedSource(fd, noted.path, noted.added.device, noted.added.inode, noted.notedAt,
                           [&] { return noted.place; });
}

SourceCheck CheckOpenedSourceFileAsNoted(int fd, const struct stat& st, const NotedSourceFile& noted) {
  return CheckOpenedIdentity(fd, st, noted.added.device, noted.added.inode, noted.notedAt,
                             [&] { return noted.place; });
}

bool IsSourceFileAsNoted(int fd, const NotedSourceFile& noted) {
  return CheckSourceFileAsNoted(fd, noted) == SourceCheck::kAsNoted;
}
