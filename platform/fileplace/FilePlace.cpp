/*
 * Decides whether a target may be replaced and makes work files beside it, either by path or
 * relative to an open folder. In the folder form, OpenFolderOf gives the descriptor and leaf that
 * the other calls take. Failures are told through errno, and the rename and the closing of
 * returned descriptors are left to the caller.
 */
#include "FilePlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace fileplace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/d/a" gives "/d"; for "/a" the cut would be empty, hence the separate case.
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool MayReplace(const std::string& target) {
  struct stat st;
  // Only ENOENT means the name is free; another failure, such as EACCES, refuses and leaves its
  // errno.
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
  errno = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
  return false;
}

int CreateBeside(const std::string& target, std::string& work, mode_t mode) {
  if (!MayReplace(target)) return -1;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".~%08x", unsigned(random()));
    work = target + suffix;
    const int fd = ::open(work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a taken name is worth another suffix; any other error would come back on each attempt.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int OpenFolderOf(const std::string& target, std::string& leaf) {
  const size_t slash = target.rfind('/');
  // "/d/" leaves an empty leaf, which is refused like "." and "..", since each of them names a
  // folder.
  leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    errno = EISDIR;
    return -1;
  }
  return ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool MayReplaceAt(int folder, const std::string& leaf) {
  struct stat st;
  if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
  errno = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
  return false;
}

int CreateBesideAt(int folder, const std::string& leaf, std::string& work, mode_t mode) {
  if (!MayReplaceAt(folder, leaf)) return -1;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".~%08x", unsigned(random()));
    work = leaf + suffix;
    const int fd = ::openat(folder, work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool StillTheFile(int folder, const std::string& work, int fd) {
  struct stat named, open;
  // Device and inode together identify a file. A link put at the name is compared as itself, so it
  // does not match.
  return ::fstatat(folder, work.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the caller is not told of a failure.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace fileplace
