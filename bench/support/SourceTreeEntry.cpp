#include "SourceTreeEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include "NotedFile.h"

int OpenSourceTreeEntry(int at, const std::string& atPath, const std::string& name, struct stat* st,
                        std::string* refusedLink) {
  RefusedLink refused;
  const int fd = OpenSourceEntryAt(at, atPath, name, st, &refused);
  if (fd < 0 && refusedLink) *refusedLink = refused.path;
  return fd;
}

int OpenSourceTreeFolder(const std::string& path, std::string* refusedLink) {
  RefusedLink refused;
  SourceFolder folder;
  if (!folder.Open(path, &refused)) {
    if (refusedLink) *refusedLink = refused.path;
    return -1;
  }
  return ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
