/*
 * Replaces a target through a work file in the same folder. Begin opens the folder, remembers what
 * stands at the name and creates the work file; the caller writes through the descriptor; Commit
 * checks both names again and renames. Discard is the common way out, reached from failures, from
 * the destructor and at the end of a successful Commit. WriteOutput runs that sequence around a
 * stdio stream.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FilePlace.h"

namespace fileplace {

OutputFile::OutputFile(std::string target, mode_t mode) : target_(std::move(target)), mode_(mode) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Begin() {
  // A second Begin drops the unfinished work file of the first.
  Discard();
  folder_ = OpenFolderOf(target_, leaf_);
  if (folder_ < 0) return false;
  struct stat st;
  seenMissing_ = ::fstatat(folder_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
  if (seenMissing_ && errno != ENOENT) {
    Discard();
    return false;
  }
  seenDev_ = seenMissing_ ? 0 : st.st_dev;
  seenIno_ = seenMissing_ ? 0 : st.st_ino;
  seenChange_ = seenMissing_ ? timespec{} : st.st_ctim;
  fd_ = CreateBesideAt(folder_, leaf_, work_, mode_);
  if (fd_ < 0) {
    const int error = errno;
    // CreateBesideAt leaves the last name it tried in work_. After EEXIST that is someone else's
    // file, which Discard would otherwise unlink.
    work_.clear();
    Discard();
    errno = error;
    return false;
  }
  const std::string folder = FolderOf(target_);
  // Keeps the form of the target: "a" gives "a.~xxxxxxxx", "/a" gives "/a.~xxxxxxxx" without a
  // doubled slash.
  workPath_ = target_.find('/') == std::string::npos ? work_ : (folder == "/" ? "" : folder) + "/" + work_;
  return true;
}

namespace {

// Renames work over leaf in folder only when nothing stands at leaf (a name that appeared meanwhile stays).
bool RenameOntoMissing(int folder, const std::string& work, const std::string& leaf) {
  // The kernel checks and renames in one step, so no file can appear in between.
  if (::renameat2(folder, work.c_str(), folder, leaf.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) {
    errno = ESTALE;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: looked at once more just before the rename.
  struct stat st;
  if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = ESTALE;
    return false;
  }
  return errno == ENOENT && ::renameat(folder, work.c_str(), folder, leaf.c_str()) == 0;
}

}  // namespace

bool OutputFile::Commit() {
  if (fd_ < 0 || folder_ < 0) {
    errno = EBADF;
    return false;
  }
  // EINVAL means that this kind of file cannot be synced, which does not count as a failed write.
  bool ok = ::fsync(fd_) == 0 || errno == EINVAL;
  // The work file's name still names the file written (no one put another file there).
  if (ok && !StillTheFile(folder_, work_, fd_)) {
    errno = ESTALE;
    ok = false;
  }
  const int error = errno;
  ok = ::close(fd_) == 0 && ok;
  // Marked closed at once, or Discard would close the same number again, which may by then belong
  // to another file.
  fd_ = -1;
  if (!ok) {
    Discard();
    errno = error ? error : EIO;
    return false;
  }
  if (seenMissing_) {
    ok = RenameOntoMissing(folder_, work_, leaf_);
  } else {
    struct stat st;
    // The change time also catches a target edited in place, whose device and inode stay the same.
    if (::fstatat(folder_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != seenDev_ ||
        st.st_ino != seenIno_ || st.st_ctim.tv_sec != seenChange_.tv_sec || st.st_ctim.tv_nsec != seenChange_.tv_nsec) {
      errno = ESTALE;
      ok = false;
    } else {
      ok = MayReplaceAt(folder_, leaf_) && ::renameat(folder_, work_.c_str(), folder_, leaf_.c_str()) == 0;
    }
  }
  if (!ok) {
    const int failure = errno;
    Discard();
    errno = failure;
    return false;
  }
  ::fsync(folder_);
  // The names are cleared first so that Discard unlinks nothing and only closes the folder.
  work_.clear();
  workPath_.clear();
  Discard();
  return true;
}

// May be called repeatedly, as each member is reset once released. The unlink comes before the
// folder is closed because it needs that descriptor.
void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!work_.empty() && folder_ >= 0) ::unlinkat(folder_, work_.c_str(), 0);
  work_.clear();
  workPath_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

std::string OutputError(const std::string& target, int error) {
  struct stat st;
  if (error == ENOTSUP && ::lstat(target.c_str(), &st) == 0) {
    const char* kind = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISFIFO(st.st_mode)                      ? "a FIFO"
                       : S_ISSOCK(st.st_mode)                      ? "a socket"
                                                                   : nullptr;
    if (kind) return target + ": is " + kind + ", not a file; it is not replaced";
  }
  if (error == ESTALE) return target + ": was changed while the new file was written; it is not replaced";
  return target + ": " + std::strerror(error);
}

bool WriteOutput(const std::string& target, const std::function<bool(std::FILE*)>& body, std::string& error) {
  OutputFile out(target);
  if (!out.Begin()) {
    error = OutputError(target, errno);
    return false;
  }
  // fclose closes the descriptor it was given, while Commit still has to sync and check its own,
  // so the stream gets a duplicate.
  const int fd = ::dup(out.Descriptor());
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
  if (!file) {
    if (fd >= 0) ::close(fd);
    error = OutputError(target, errno);
    return false;
  }
  bool ok = body(file);
  // The call stands before "&& ok" so that the stream is flushed, and below closed, even when body
  // failed.
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    // A text already in error is kept. Returning without Commit lets the destructor remove the
    // work file.
    if (error.empty()) error = target + ": cannot be written";
    return false;
  }
  if (out.Commit()) return true;
  error = OutputError(target, errno);
  return false;
}

}  // namespace fileplace
