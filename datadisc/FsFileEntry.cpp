/*
 * Builds file entries from files on disk and manages what such an entry holds: a counted reference
 * to its source folder's record, its place in the pool, its links and its split extents. Find data
 * fills both nodes, the flags bar the sides not wanted, and linking comes last. The destructor
 * undoes this, giving the folder reference back at the end. The text methods tell the origin by
 * testing the flags in a fixed order.
 */
#include <sys/stat.h>

#include "AppSettings.h"
#include "DatadiscTextIds.h"
#include "FsEntry.h"
#include "FsEntryPool.h"
#include "ResStrings.h"
#include "SourcePlace.h"
#include "SplitExtent.h"

namespace {

// One reference less on a source folder's record: while others remain, the count goes down in place (the
// files of a folder go one after the other, and the map would look the path up for each); the last one goes
// through the map, which drops the record.
void ReleaseSourceFolder(CDirRefEntry* folder) {
  if (folder->m_refCount > 1)
    folder->AdjustRef(FALSE);
  else
    GetDirRefMap().Release(folder->m_path);
}

}  // namespace

CFsFileEntry::CFsFileEntry(const FsFindData& data, const char* sourceFolder, CFsDirEntry* parent, int linkBits)
    : CFsEntry(0) {
  Init(parent);
  CopyFindData(data);
  if (sourceFolder) sourceFolder_ = GetDirRefMap().AddRef(sourceFolder);
  sourceDevice_ = data.device;
  sourceInode_ = data.inode;
  struct stat st;
  // Find data of a drop does not say which file the name led to: asked now.
  if (sourceInode_ == 0 && sourceFolder_ && ::stat(GetSourcePath().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    sourceDevice_ = ULONGLONG(st.st_dev);
    sourceInode_ = ULONGLONG(st.st_ino);
  }
  // Runs only when the file is known, either from the find data or from the stat above; an inode
  // of 0 means not known.
  if (sourceInode_ != 0) NoteSourcePlace(sourceFolder_, data.longName, data.notLink ? 0 : -1);
  if (!(linkBits & FSL_ISO)) flags_ |= FSE_NOISO;
  if (!(linkBits & FSL_JOLIET)) flags_ |= FSE_NOJOLIET;
  FteSetLength(&isoNode_, data.size);
  FteSetLength(&jolietNode_, data.size);
  SetupNodes();
  Link(linkBits);
}

// The pool chooses between its slots and the heap by size, so the delete below has to pass on the
// same size as was asked for here.
void* CFsFileEntry::operator new(size_t bytes) { return fsentrypool::Allocate(bytes); }
void CFsFileEntry::operator delete(void* entry, size_t bytes) { fsentrypool::Free(entry, bytes); }

// The parent and the tree let go of the entry while its members are still whole; the source
// folder's record goes last.
CFsFileEntry::~CFsFileEntry() {
  FreeSplitExtents();
  if (parent_) parent_->ForgetFile(this);
  Unlink(FSU_ISO | FSU_JOLIET);
  if (sourceFolder_) ReleaseSourceFolder(sourceFolder_);
}

// The slow-source mark is added to the flags after the base class has set up the nodes.
void CFsFileEntry::SetupNodes() {
  CFsEntry::SetupNodes();
  if (sourceFolder_ && FsIsSlowSource(sourceFolder_->m_path)) {
    isoNode_.flags |= FTE_SLOWSOURCE;
    jolietNode_.flags |= FTE_SLOWSOURCE;
  }
  unlinked_ = TRUE;
}

BOOL CFsFileEntry::Link(int which) { return CFsEntry::Link(which); }

void CFsFileEntry::Unlink(int which) {
  CFsEntry::Unlink(which);
  // The index stands for both sides together, so it is kept as long as one of them is still
  // linked.
  if (!TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED)) placementIndex_ = -1;
}

// Resets only the entry's own notes of being linked. The nodes' pointers and their neighbours are
// not touched, unlike with Unlink.
void CFsFileEntry::ForgetLinks() {
  flags_ &= ~DWORD(FSE_ISOLINKED | FSE_JOLIETLINKED);
  unlinked_ = true;
  placementIndex_ = -1;
}

void CFsFileEntry::SetPlacementIndex(int index, BOOL) {
  placementIndex_ = index;
  // -1 means no placement, and going back to it is not reported as a change of the tree.
  if (index != -1) NotifyTreeChanged();
}

void CFsFileEntry::SetPriority(int p) {
  bool changed = p != priority_;
  priority_ = p;
  if (changed) NotifyTreeChanged();
}

CString CFsFileEntry::GetOriginText() const {
  if (TestFlags(FSE_PREVSESSION)) return LoadResString(kIdsOriginPrevSession);
  if (TestFlags(FSE_EXTERNAL)) return LoadResString(kIdsOriginExternal);
  if (TestFlags(FSE_HFSFILE)) return LoadResString(kIdsOriginHfs);
  if (TestFlags(FSE_DISKSOURCE) && sourceFolder_) return sourceFolder_->m_path;
  return CString();
}

int CFsFileEntry::GetIconIndex() const {
  if (TestFlags(FSE_PREVSESSION)) return kFsIconPrevSession;
  if (TestFlags(FSE_HFSFILE)) return kFsIconHfsFile;
  if (TestFlags(FSE_EXTERNAL) || GetAppSettings().m_noSystemIcons) return kFsIconFile;
  return kFsIconOfType;
}

CString CFsFileEntry::GetOriginDisplay() const {
  if (TestFlags(FSE_DISKSOURCE) && sourceFolder_ && !TestFlags(FSE_PREVSESSION | FSE_EXTERNAL | FSE_HFSFILE))
    return sourceFolder_->m_name;
  return GetOriginText();
}

// Folder "/a" and name "b" give "/a/b", folder "/" gives "/b"; without a source folder the bare
// name is returned.
CString CFsFileEntry::GetSourcePath() const {
  CString folder = sourceFolder_ ? sourceFolder_->m_path : CString();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + source_.longName;
}

// The entry takes ownership: FreeSplitExtents deletes the extent, so it has to come from new.
// Extents keep the order in which they are added.
void CFsFileEntry::AppendSplitExtent(SPLIT_EXTENT* extent) {
  extent->next = nullptr;
  SPLIT_EXTENT** at = &OriginData().splitExtents;
  while (*at) at = &(*at)->next;
  *at = extent;
}

void CFsFileEntry::FreeSplitExtents() {
  if (!origin_) return;
  while (SPLIT_EXTENT* e = origin_->splitExtents) {
    // The head moves on before the delete, so the list stays whole and a second call finds it
    // empty.
    origin_->splitExtents = e->next;
    delete e;
  }
}
