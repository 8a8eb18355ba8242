// A source named by its path is read as the user chose it. What the path led to is noted when she adds it;
// whoever may write a folder of the path can swap the file, or a folder above it, for a symbolic link
// later. A file opened from the path is taken when it is the noted one, or a regular file of the user's own
// saved anew since where the path resolved to then; never through a link that another user owns in a
// folder someone but the user may write, whenever that link was made.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "RegularFile.h"

// What a source path led to when it was noted.
struct NotedFile {
  uint64_t device = 0, inode = 0;  // 0, 0: not known (no identity is checked)
  uint64_t size = 0;
  int64_t notedAt = 0;  // nanoseconds since 1970 on the clock file times are taken from; 0: not known
  std::string place;    // the path with every link followed, then
};

// The clock the kernel stamps modification times with (a file written after this call is not older).
int64_t FileClockNow();

// Notes where path leads now, reached as OpenSourceFile reaches it; nothing (inode 0) where that is no regular
// file or the path goes through a link it refuses.
NotedFile NoteFile(const std::string& path);
// Notes the file open in fd (status st, opened as OpenSourceFile opens) as noted at notedAt.
NotedFile NoteOpenedFile(int fd, const struct stat& st, int64_t notedAt);

enum class SourceCheck {
  kAsNoted,
  kReplaced,          // another file than the noted one (or one moved there that is older than the noting)
  kThroughOthersLink  // the path resolves through a link another user may change at will
};

// The symbolic link a path was refused at: where it lies (the path that led to it, its links followed) and the
// user who owns it.
struct RefusedLink {
  std::string path;
  uint32_t owner = 0;
};

// The name of a user (her number where the system knows no name).
std::string UserName(uint32_t uid);

// Opening a source one name at a time, deciding on what each step opened: a symbolic link is followed only
// where it belongs to the caller or root, or lies in a folder nobody but the caller and root may write (a
// folder another user owns is one she may write, whatever its mode now); a
// link of another user in a folder others may write is refused (-1, errno ELOOP, *why Failed, *refused set),
// whenever it was made. The last name is opened as OpenRegularFile opens (flags, kind: never through a link,
// non-blocking, then in blocking mode; O_PATH allowed); *st gets its status.
//
// A folder held open for the sources in it: opened once, its files opened relative to it, so no source costs
// a walk of its whole path.
class SourceFolder {
 public:
  SourceFolder() = default;
  ~SourceFolder() { Close(); }
  SourceFolder(const SourceFolder&) = delete;
  SourceFolder& operator=(const SourceFolder&) = delete;

  // Opens the folder at path (relative paths from the working folder). false with errno (ELOOP and *refused
  // for a refused link).
  bool Open(const std::string& path, RefusedLink* refused = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Opens name (one name, or a relative path) in the folder as said above.
  int OpenFile(const std::string& name, int flags, FileKind kind, struct stat* st, OpenRefusal* why = nullptr,
               RefusedLink* refused = nullptr) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// Opens name (one name, or a relative path) in the folder open in at, named atPath (for what a refusal
// names), deciding on each link met as above: O_PATH on what it leads to, of any kind (a folder, a file, a
// pipe: never opened for reading); *st gets its status. -1 with errno (ELOOP and *refused for a refused link).
int OpenSourceEntryAt(int at, const std::string& atPath, const std::string& name, struct stat* st,
                      RefusedLink* refused = nullptr);

// Opens the file at path the same way: its folder, then its name in it.
int OpenSourceFile(const std::string& path, int flags, FileKind kind, struct stat* st, OpenRefusal* why = nullptr,
                   RefusedLink* refused = nullptr);

// Checks the identity of a file opened by SourceFolder or OpenSourceFile (so reached through no link another
// user may change): st is its status. kAsNoted or kReplaced. placeWhenNoted is asked only where the file is
// not the noted one.
SourceCheck CheckOpenedIdentity(int fd, const struct stat& st, uint64_t device, uint64_t inode, int64_t notedAt,
                                const std::function<std::string()>& placeWhenNoted);

// Checks the file open in fd, opened from path by any means: the file path leads to now, opened as above,
// must be that very file, and the noted one. placeWhenNoted is asked only where the file is not the noted
// one.
SourceCheck CheckOpenedSource(int fd, const std::string& path, uint64_t device, uint64_t inode, int64_t notedAt,
                              const std::function<std::string()>& placeWhenNoted);
inline SourceCheck CheckOpenedSource(int fd, const std::string& path, const NotedFile& noted) {
  return CheckOpenedSource(fd, path, noted.device, noted.inode, noted.notedAt, [&] { return noted.place; });
}

// Whether path resolves through a symbolic link owned by another user than the caller and root in a folder
// that someone other than the caller and root may write (*refused names the first such link).
bool ThroughOthersLink(const std::string& path, RefusedLink* refused = nullptr);

// Opens a noted source for reading (a regular file only, opened as OpenSourceFile opens) and checks it. -1
// with *why (OpenRefusal::Failed and *check set where the check refused it; *refused names a refused link).
int OpenNotedFile(const std::string& path, const NotedFile& noted, OpenRefusal* why = nullptr,
                  SourceCheck* check = nullptr, RefusedLink* refused = nullptr);
