// A source named by its path is read as the user chose it. What the path led to is noted when she adds it;
// whoever may write a folder of the path can swap the file, or a folder above it, for a symbolic link
// later. A file opened from the path is taken when it is the noted one, or a regular file of the user's own
// saved anew since where the path resolved to then; never through a link that another user owns in a
// folder someone but the user may write, whenever that link was made.
#pragma once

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

// Notes where path leads now; nothing (inode 0) where it leads to no regular file.
NotedFile NoteFile(const std::string& path);

enum class SourceCheck {
  kAsNoted,
  kReplaced,          // another file than the noted one (or one moved there that is older than the noting)
  kThroughOthersLink  // the path resolves through a link another user may change at will
};

// Checks the file open in fd, opened from path. placeWhenNoted is asked only where the file is not the noted
// one.
SourceCheck CheckOpenedSource(int fd, const std::string& path, uint64_t device, uint64_t inode, int64_t notedAt,
                              const std::function<std::string()>& placeWhenNoted);
inline SourceCheck CheckOpenedSource(int fd, const std::string& path, const NotedFile& noted) {
  return CheckOpenedSource(fd, path, noted.device, noted.inode, noted.notedAt, [&] { return noted.place; });
}

// Whether path resolves through a symbolic link owned by another user than the caller and root in a folder
// that someone other than the caller and root may write.
bool ThroughOthersLink(const std::string& path);

// Opens a noted source for reading (a regular file only) and checks it. -1 with *why (OpenRefusal::Failed and
// *check set where the check refused it).
int OpenNotedFile(const std::string& path, const NotedFile& noted, OpenRefusal* why = nullptr,
                  SourceCheck* check = nullptr);
