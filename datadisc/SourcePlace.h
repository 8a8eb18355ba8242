// Which file a data-disc source is: what its path led to when its entry was added, and the one test every
// reader of sources makes before it takes the data. Someone who may write a folder of the path can swap
// the file, or a folder above it, for a symbolic link between adding and writing; what was a link when
// added may stay one (the user's own alias of a file her editor saves anew), nothing on the path may
// become one.
#pragma once

#include "NotedFile.h"
#include "wintypes.h"

class CDirRefEntry;
class CFsFileEntry;

// The file a source path led to when it was added, and its size then.
struct SourceIdentity {
  ULONGLONG device = 0, inode = 0;  // 0, 0: not known (nothing is checked)
  ULONGLONG size = 0;
};

// The identity an entry's source had when added (the whole size of a file split over spanned discs).
SourceIdentity AddedSourceIdentity(const CFsFileEntry& file);

// Notes where the name in the folder leads as its file is added: the folder's resolved path (once for the
// folder) and, for a name that is a symbolic link, the path it resolves to. isLink: 1, 0, or -1 when the
// caller does not know.
void NoteSourcePlace(CDirRefEntry* folder, const CString& name, int isLink);
// While it lives, the folder at path resolves to real (both as the folder's reader holds them): the notes
// of its files take it instead of resolving the folder again. Scopes nest; the innermost holds.
class KnownFolderPlaceScope {
 public:
  KnownFolderPlaceScope(const CString& path, const CString& real);
  ~KnownFolderPlaceScope();
  KnownFolderPlaceScope(const KnownFolderPlaceScope&) = delete;
  KnownFolderPlaceScope& operator=(const KnownFolderPlaceScope&) = delete;

 private:
  const CString* previousPath_;
  const CString* previousReal_;
};
// The resolved path a source path had when its file was added (the path itself where nothing was noted).
CString SourcePlaceWhenAdded(const CString& path);

// The file open in fd is the source added under path: the very file; or, where that one was replaced (an
// editor writes a new file and renames it over the old one), a regular file of the user's own, modified
// since files were added from its folder, that lies where the path resolved to when it was added. And the
// path does not resolve through a link another user may change (whether the identity is known or not).
SourceCheck CheckSourceAsAdded(int fd, const CString& path, const SourceIdentity& added);
bool IsSourceAsAdded(int fd, const CString& path, const SourceIdentity& added);
// The same for a file opened from path by SourceFolder or OpenSourceFile (which refuse the links): st is its
// status; only its identity is checked.
SourceCheck CheckOpenedSourceAsAdded(int fd, const struct stat& st, const CString& path, const SourceIdentity& added);

// A source that is no entry of the tree (the boot image file): the file its path leads to as it is noted,
// and where the path resolves to then. Nothing noted (inode 0) where the path leads to no regular file.
struct NotedSourceFile {
  SourceIdentity added;
  CString place;
  int64_t notedAt = 0;
  CString path;
};
NotedSourceFile NoteSourceFile(const CString& path);
// As CheckSourceAsAdded, for a file noted by NoteSourceFile.
SourceCheck CheckSourceFileAsNoted(int fd, const NotedSourceFile& noted);
// As CheckOpenedSourceAsAdded, for a file noted by NoteSourceFile.
SourceCheck CheckOpenedSourceFileAsNoted(int fd, const struct stat& st, const NotedSourceFile& noted);
bool IsSourceFileAsNoted(int fd, const NotedSourceFile& noted);
