/*
 * Walks from the root to the part, holding one folder descriptor at a time and opening the next
 * name relative to it. The caller must close the descriptor returned.
 */
#include "PartOnDisc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int OpenPartBelowRoot(const std::string& root, const std::string& path) {
  const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
  // The slash ending base matters: with root "/mnt/cd", the path "/mnt/cd2/x" is refused.
  if (base.empty() || path.compare(0, base.size(), base) != 0) {
    errno = EXDEV;
    return -1;
  }
  int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t at = base.size();
  while (folder >= 0) {
    const size_t slash = path.find('/', at);
    const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (name.empty() || name == "." || name == "..") {
      ::close(folder);
      errno = EXDEV;
      return -1;
    }
    const bool last = slash == std::string::npos;
    const int next = ::openat(folder, name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY));
    // Saved because close may overwrite the errno of a failed openat.
    const int error = errno;
    ::close(folder);
    if (last || next < 0) {
      errno = error;
      return next;
    }
    folder = next;
    at = slash + 1;
  }
  return -1;
}
