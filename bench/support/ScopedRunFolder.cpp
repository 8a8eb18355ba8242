#include "ScopedRunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "PrivateFolder.h"

namespace {

// Removes everything inside the folder open in fd, through descriptors only: no link is followed, and a
// folder renamed away meanwhile is emptied where it now is, not the name's new occupant.
void EmptyFolderAt(int fd) {
  const int copy = ::dup(fd);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) ::close(copy);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    EmptyFolderAt(inner);
    ::close(inner);
    ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

ScopedRunFolder::ScopedRunFolder(const char* tool, const std::string& parent) {
  if (!folder_.Make(parent.empty() ? privdir::TempRoot() : parent, std::string(tool) + "-")) return;
  // The absolute name, for the settings and the programs the run starts.
  char* absolute = ::realpath(folder_.Real().c_str(), nullptr);
  if (absolute) path_ = absolute;
  std::free(absolute);
  struct stat named {}, made {};
  if (path_.empty() || ::stat(path_.c_str(), &named) != 0 || ::fstat(folder_.Fd(), &made) != 0 ||
      named.st_dev != made.st_dev || named.st_ino != made.st_ino) {
    path_.clear();  // its name no longer leads to it
    EmptyFolderAt(folder_.Fd());
    folder_.Drop();
  }
}

ScopedRunFolder::~ScopedRunFolder() {
  if (!folder_.Made()) return;
  EmptyFolderAt(folder_.Fd());
  folder_.Drop();
}

bool ScopedRunFolder::Use() const {
  if (path_.empty()) return false;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR", "TMPDIR"})
    ::setenv(name, path_.c_str(), 1);
  return true;
}
