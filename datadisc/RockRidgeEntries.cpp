#include "RockRidgeEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "EntryIdentity.h"
#include "FsEntry.h"
#include "NameRules.h"
#include "SourcePlace.h"
#include "TextConvert.h"

namespace {

constexpr size_t kPxLength = 36;      // mode, links, owner, group (both byte orders each)
constexpr size_t kTfLength = 5 + 21;  // modification, access and attribute change, 7 bytes each
constexpr BYTE kTfModifyAccessChange = 0x0E;
constexpr size_t kNmPart = 250;  // name bytes of one NM entry

void PutBoth32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = BYTE(v >> (8 * i));
    p[7 - i] = BYTE(v >> (8 * i));
  }
}

// The source's permission bits (files read from the disk), taken from the file the source reader takes: the
// one added, or one saved anew in its place (IsSourceAsAdded); the usual ones otherwise, so that a file
// swapped in since (its data refused) lends the entry nothing.
DWORD ModeOf(const CFsEntry* entry) {
  if (!entry || entry->IsDirectory()) return S_IFDIR | 0755;
  const auto* file = static_cast<const CFsFileEntry*>(entry);
  DWORD mode = S_IFREG | 0644;
  if (!file->TestFlags(FSE_DISKSOURCE) || !file->GetSourceFolder()) return mode;
  const CString path = file->GetSourcePath();
  // O_PATH: nothing is read and nothing blocks (a FIFO in the file's place), yet the file is the one opened.
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return mode;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IsSourceAsAdded(fd, path, AddedSourceIdentity(*file)))
    mode = S_IFREG | (st.st_mode & 07777);
  ::close(fd);
  return mode;
}

// A folder's links: itself, its parent and the ".." of each subfolder on the disc.
DWORD LinksOf(const FileTreeEntry* node, const CFsEntry* entry) {
  if (!entry) {  // the root: its folders are the ISO 9660 root's children
    DWORD links = 2;
    for (DWORD i = 0; const FileTreeEntry* child = IsoFmtGetChild(nullptr, i); ++i)
      if (child->flags & FTE_DIRECTORY) ++links;
    return links;
  }
  if (!entry->IsDirectory()) return 1;
  DWORD links = 2;
  for (DWORD i = 0; const FileTreeEntry* child = IsoFmtGetChild(const_cast<FileTreeEntry*>(node), i); ++i)
    if (child->flags & FTE_DIRECTORY) ++links;
  return links;
}

}  // namespace

size_t RockRidgeForNode(const FileTreeEntry* node, BYTE* out, size_t room) {
  if (!node || room < kPxLength) return 0;
  const auto* entry = static_cast<const CFsEntry*>(node->owner);
  BYTE* p = out;
  p[0] = 'P', p[1] = 'X', p[2] = BYTE(kPxLength), p[3] = 1;
  PutBoth32(p + 4, ModeOf(entry));
  PutBoth32(p + 12, LinksOf(node, entry));
  PutBoth32(p + 20, 0);  // owner
  PutBoth32(p + 28, 0);  // group
  p += kPxLength;
  const std::string name = entry ? OwnWholeName(*entry) : std::string();
  // The name in NM entries of at most kNmPart bytes each, all but the last flagged "continues".
  const size_t parts = (name.size() + kNmPart - 1) / kNmPart;
  const size_t nmLength = 5 * parts + name.size();
  if (kPxLength + kTfLength + nmLength <= room) {
    p[0] = 'T', p[1] = 'F', p[2] = BYTE(kTfLength), p[3] = 1, p[4] = kTfModifyAccessChange;
    for (int i = 0; i < 3; ++i) std::memcpy(p + 5 + 7 * i, node->date, 7);
    p += kTfLength;
  }
  if (nmLength && size_t(p - out) + nmLength <= room) {
    for (size_t at = 0; at < name.size(); at += kNmPart) {
      const size_t n = std::min(kNmPart, name.size() - at);
      p[0] = 'N', p[1] = 'M', p[2] = BYTE(5 + n), p[3] = 1, p[4] = at + n < name.size() ? 1 : 0;
      std::memcpy(p + 5, name.data() + at, n);
      p += 5 + n;
    }
  }
  return size_t(p - out);
}
