#include "BuildFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vidora {

bool MakeRunFolder(const std::string& workFolder, std::string& folder, std::string& error) {
  DropRunFolder(folder);
  std::string pattern = workFolder + (workFolder.empty() || workFolder.back() == '/' ? "" : "/") + "kq7_XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error = pattern + ": " + std::strerror(errno);
    return false;
  }
  folder = pattern;
  return true;
}

void DropRunFolder(std::string& folder) {
  if (folder.empty()) return;
  // Only the plug-in writes in the folder: its entries are plain files, removed by name within it.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(fd))) {
      while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      ::closedir(d);
    }
    for (const std::string& name : names) ::unlinkat(fd, name.c_str(), 0);
    ::close(fd);
  }
  ::rmdir(folder.c_str());
  folder.clear();
}

}  // namespace vidora
