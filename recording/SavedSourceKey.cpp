/*
 * Carries a source file's identity through a saved line of text, as device, inode and time of
 * noting, and later compares it with what is at the path. SavedSourceLine writes the three
 * numbers, ParseSavedSource reads them back, and NoteSavedSource decides whether the saved note or
 * the present file counts.
 */
#include "SavedSourceKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

CString SavedSourceLine(const NotedFile& noted) {
  if (noted.inode == 0) return CString();
  return "Source=" + std::to_string(noted.device) + " " + std::to_string(noted.inode) + " " +
         std::to_string(noted.notedAt) + "\r\n";
}

// Takes the value after "Source=" without its line end: "12 345 678" gives device 12, inode 345
// and notedAt 678. saved changes only on success.
bool ParseSavedSource(const CString& value, NotedFile& saved) {
  const char* at = value.data();
  const char* end = at + value.size();
  NotedFile read;
  const auto number = [&](auto& out) {
    while (at < end && *at == ' ') ++at;
    const auto [next, error] = std::from_chars(at, end, out);
    if (error != std::errc() || next == at) return false;
    at = next;
    return true;
  };
  if (!number(read.device) || !number(read.inode) || !number(read.notedAt)) return false;
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  if (at != end || read.inode == 0 || read.notedAt < 0) return false;
  saved = read;
  return true;
}

NotedFile NoteSavedSource(const CString& path, const NotedFile* saved, bool* replaced) {
  if (replaced) *replaced = false;
  NotedFile now;
  now.notedAt = FileClockNow();
  struct stat st {};
  const int fd = path.empty() ? -1 : OpenSourceFile(path, O_PATH, FileKind::Regular, &st);
  if (fd >= 0) {
    now = NoteOpenedFile(fd, st, now.notedAt);
    ::close(fd);
  }
  if (!saved || saved->inode == 0) return now;
  if (now.inode == saved->inode) {
    // The earlier time wins: saved 100 and now 500 give 100.
    if (saved->notedAt != 0) now.notedAt = std::min(now.notedAt, saved->notedAt);
    return now;
  }
  const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // A different inode still passes as the same source when this user owns the file and it was
  // modified no earlier than the saved note.
  if (now.inode != 0 && st.st_uid == ::geteuid() && saved->notedAt != 0 && modified >= saved->notedAt) {
    now.notedAt = saved->notedAt;  // saved anew since: an older file moved here later is still another
    return now;
  }
  // Another file (or none, or one reached through another user's link): the saved one stays noted.
  NotedFile kept = *saved;
  kept.place = now.place;
  if (replaced) *replaced = now.inode != 0;
  return kept;
}
