#include "SourceCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>

#include "AppSettings.h"
#include "FsEntry.h"
#include "NameRules.h"
#include "SourceTreeEntry.h"
#include "UnattendedAnswers.h"

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// The same file named with or without leading "./".
CString Normal(CString path) {
  while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  return path;
}

CString Join(const CString& folder, const CString& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Regular files below folder (open as dirFd, which the walk closes), following links as the add does (never
// one another user may change); loops, refused links and non-regular entries noted. The walk goes by folder handles, so a tree deeper than the longest
// path the system opens is seen whole.
void WalkSource(int dirFd, const CString& folder, std::vector<FolderId>& ancestors, std::set<CString>& files,
                SourceTreeCheck& check) {
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  std::vector<CString> names;
  while (dirent* e = readdir(dir)) {
    const CString name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const CString& name : names) {
    const CString path = Join(folder, name);
    struct stat st;
    std::string refusedLink;
    const int entry = OpenSourceTreeEntry(dirfd(dir), folder, name, &st, &refusedLink);
    if (entry < 0) {
      if (!refusedLink.empty())
        check.othersLinks.push_back(path);
      else
        check.notRegular.push_back(path);  // a link to nothing
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const FolderId id{st.st_dev, st.st_ino};
      bool loop = false;
      for (const FolderId& a : ancestors) loop = loop || a == id;
      if (loop) {
        ::close(entry);
        check.loops.push_back(path);
        continue;
      }
      const int sub = ::openat(entry, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(entry);
      if (sub < 0) {
        if (errno != ENOENT) check.unreadable.push_back(path);  // what it holds cannot be on the image
        continue;
      }
      ancestors.push_back(id);
      WalkSource(sub, path, ancestors, files, check);
      ancestors.pop_back();
    } else if (S_ISREG(st.st_mode)) {
      ::close(entry);
      files.insert(Normal(path));
    } else {
      ::close(entry);
      check.notRegular.push_back(path);
    }
  }
  closedir(dir);
}

CString ExpectedIsoName(const CString& sourceName, bool isFolder) {
  CString name = IsoNameFromSource(sourceName.c_str(), "", isFolder);
  if (!isFolder && name.find('.') == CString::npos && GetAppSettings().m_appendDot) name += ".";
  return name;
}

// folderSource: the source path of folder ("" for the root).
void WalkTree(const CFsDirEntry* folder, const CString& folderSource, std::set<CString>& onImage,
              SourceTreeCheck& check) {
  auto noteRename = [&](const CFsEntry* e, const CString& source) {
    if (!e->TestFlags(FSE_DISKSOURCE)) return;
    const CString name = e->GetSourceName(FALSE);
    const bool isoChanged = !e->TestFlags(FSE_NOISO) && e->GetIsoName() != ExpectedIsoName(name, e->IsDirectory());
    const bool jolietChanged = !e->TestFlags(FSE_NOJOLIET) && e->GetJolietName() != name;
    if (!isoChanged && !jolietChanged) return;
    CString iso, joliet;
    e->GetIsoPath(iso);
    e->GetJolietPath(joliet);
    joliet.erase(0, joliet.find_first_not_of('\\'));
    check.renamed.push_back(source + " -> ISO 9660 \\" + iso + " | Joliet \\" + joliet);
  };
  for (const CFsFileEntry* f : folder->GetFiles()) {
    if (!f->TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED)) continue;
    onImage.insert(Normal(f->GetSourcePath()));
    noteRename(f, f->GetSourcePath());
  }
  for (const CFsDirEntry* d = folder->GetFirstSubdir(); d; d = d->GetNextSibling()) {
    const CString source = Join(folderSource, d->GetSourceName(FALSE));
    noteRename(d, source);
    WalkTree(d, source, onImage, check);
  }
}

void PrintList(const char* tool, const char* what, const std::vector<CString>& list, std::FILE* to) {
  for (const CString& entry : list) std::fprintf(to, "%s: %s: %s\n", tool, what, entry.c_str());
}

}  // namespace

SourceTreeCheck CheckSourcesOnImage(const CString& sourceDir, const CFsDirEntry* root, bool folderInRoot) {
  SourceTreeCheck check;
  std::set<CString> sourceFiles, onImage;
  struct stat st;
  std::vector<FolderId> ancestors;
  std::string refusedLink;
  const int dirFd = OpenSourceTreeFolder(sourceDir, &refusedLink);
  if (dirFd >= 0 && ::fstat(dirFd, &st) == 0) ancestors.push_back({st.st_dev, st.st_ino});
  if (dirFd >= 0) WalkSource(dirFd, sourceDir, ancestors, sourceFiles, check);
  else if (!refusedLink.empty()) check.othersLinks.push_back(sourceDir);
  CString rootSource = Normal(sourceDir);
  if (folderInRoot) {
    const size_t slash = rootSource.rfind('/');
    rootSource = slash == CString::npos ? CString() : rootSource.substr(0, slash);
  }
  if (root) WalkTree(root, rootSource, onImage, check);
  for (const CString& file : sourceFiles)
    if (!onImage.count(file)) check.missing.push_back(file);
  return check;
}

int PrintSourceCheck(const char* tool, const SourceTreeCheck& check, const UnattendedAnswers& answers) {
  if (answers.LevelCheckTurnedOff())
    std::printf("%s: folders nested deeper than 8 levels: the level check was switched off\n", tool);
  PrintList(tool, "renamed", check.renamed, stdout);
  PrintList(tool, "left out (not a regular file)", check.notRegular, stdout);
  PrintList(tool, "left out (link to a folder that holds it)", check.loops, stdout);
  PrintList(tool, "left out (reached through another user's link)", check.othersLinks, stdout);
  PrintList(tool, "left out (no unique name)", answers.Discarded(), stdout);
  PrintList(tool, "NOT ON THE IMAGE (a folder that cannot be read)", check.unreadable, stdout);
  PrintList(tool, "NOT ON THE IMAGE", check.missing, stdout);
  if (check.missing.empty() && check.unreadable.empty() && check.othersLinks.empty()) return 0;
  if (!check.othersLinks.empty())
    std::fprintf(stderr, "%s: %zu entr%s of the source tree reached through another user's link are not on the image\n",
                 tool, check.othersLinks.size(), check.othersLinks.size() == 1 ? "y" : "ies");
  if (!check.unreadable.empty())
    std::fprintf(stderr, "%s: %zu folder(s) of the source tree cannot be read\n", tool, check.unreadable.size());
  if (!check.missing.empty())
    std::fprintf(stderr, "%s: %zu file(s) of the source tree are not on the image\n", tool, check.missing.size());
  return 1;
}
