// Copies of tree entries: unlinked until linked by the copier or the caller.
#include <algorithm>
#include <iterator>
#include <vector>

#include "FilterRule.h"
#include "FsEntry.h"

// Duplicates files and folders under a new parent. CopyEntry takes over names, flags, node
// contents and source data, then cuts what ties the nodes to the source's place in the tree. The
// copy constructors add what is particular to a file or a folder, and LinkCopy links the result if
// asked. Clone passes link bits of 0, and for a folder it goes on recursively through rules, files
// and subfolders.
void CFsEntry::CopyEntry(const CFsEntry& source, CFsDirEntry* newParent) {
  flags_ = source.flags_ & ~DWORD(FSE_ISONAMEHEAP | FSE_JOLIETNAMEHEAP | FSE_ISOLINKED | FSE_JOLIETLINKED);
  isoNode_ = source.isoNode_;
  jolietNode_ = source.jolietNode_;
  InheritExclusion(newParent);
  bool onHeap = false;
  isoName_.Set(source.isoName_.Get(), source.isoName_.Length(), &onHeap);
  if (onHeap) flags_ |= FSE_ISONAMEHEAP;
  jolietName_.Set(source.jolietName_.Get(), source.jolietName_.Length(), &onHeap);
  if (onHeap) flags_ |= FSE_JOLIETNAMEHEAP;
  // The copied nodes still point at the source's names; without this they would dangle once the
  // source is deleted.
  isoNode_.name = isoName_.Get();
  jolietNode_.name = jolietName_.Get();
  parent_ = newParent;
  for (FileTreeEntry* n : {&isoNode_, &jolietNode_}) {
    n->next = n->previous = n->parent = nullptr;
    n->systemUse = nullptr;
    n->systemUseLength = 0;
    n->typeCreator = nullptr;
    n->plugInData = nullptr;
    n->owner = this;
  }
  // The previous session's record, the extents of a file of several and the HFS information go with the
  // copy; fixed nodes keep copies of their system-use bytes.
  origin_ = source.origin_ ? std::make_unique<Origin>(*source.origin_) : nullptr;
  if (origin_) origin_->splitExtents = nullptr;  // the parts of a split file stay with it
  // A fixed node must point into the copy's own Origin, not the source's, since each entry frees
  // its own.
  if (origin_ && (isoNode_.flags & FTE_FIXED)) {
    isoNode_.systemUse = origin_->isoSystemUse.empty() ? nullptr : origin_->isoSystemUse.data();
    isoNode_.systemUseLength = origin_->isoSystemUse.size();
  }
  if (origin_ && (jolietNode_.flags & FTE_FIXED)) {
    jolietNode_.systemUse = origin_->jolietSystemUse.empty() ? nullptr : origin_->jolietSystemUse.data();
    jolietNode_.systemUseLength = origin_->jolietSystemUse.size();
  }
  ShareJolietData();
  source_ = source.source_;
  sourceAttributes_ = source.sourceAttributes_;
  unlinked_ = TRUE;
}

void CFsEntry::LinkCopy(int linkBits) {
  // 0xFFFF asks for every tree the entry is not excluded from: with only FSE_NOJOLIET set, it
  // becomes FSL_ISO.
  if (linkBits == 0xFFFF)
    linkBits = (TestFlags(FSE_NOISO) ? 0 : FSL_ISO) | (TestFlags(FSE_NOJOLIET) ? 0 : FSL_JOLIET);
  if (linkBits & (FSL_ISO | FSL_JOLIET)) Link(linkBits);
}

CFsFileEntry::CFsFileEntry(const CFsFileEntry& source, CFsDirEntry* newParent, int linkBits) : CFsEntry(0) {
  CopyEntry(source, newParent);
  isoNode_.dataOwner = this;
  jolietNode_.dataOwner = this;
  priority_ = source.priority_;
  sourceDevice_ = source.sourceDevice_;
  sourceInode_ = source.sourceInode_;
  // The copy takes its own reference to the folder record instead of sharing the source's pointer
  // uncounted.
  if (source.sourceFolder_ && TestFlags(FSE_DISKSOURCE))
    sourceFolder_ = GetDirRefMap().AddRef(source.sourceFolder_->m_path.c_str(), source.sourceFolder_->m_name.c_str());
  LinkCopy(linkBits);
}

// If the new parent refuses the file, the copy is deleted and null returned. Without a parent the
// copy belongs to the caller.
CFsEntry* CFsFileEntry::Clone(CFsDirEntry* newParent) const {
  auto* copy = new CFsFileEntry(*this, newParent, 0);
  if (newParent && !newParent->AddFile(copy, FALSE)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

CFsDirEntry::CFsDirEntry(const CFsDirEntry& source, CFsDirEntry* newParent, int linkBits) : CFsEntry(1) {
  CopyEntry(source, newParent);
  cursor_ = files_.end();
  depth_ = newParent ? newParent->depth_ + 1 : 0;
  for (FileTreeEntry* n : {&isoNode_, &jolietNode_}) {
    n->dataOwner = nullptr;
    n->version = 0;
  }
  // The flag may come from a copied root; InsertInParent sets it again if the copy has no parent.
  flags_ &= ~DWORD(FSE_ROOT);
  // This indexes the folder by its names, so CopyEntry must have set them before.
  InsertInParent();
  LinkCopy(linkBits);
}

CFsEntry* CFsDirEntry::Clone(CFsDirEntry* newParent) const {
  auto* copy = new CFsDirEntry(*this, newParent, 0);
  copy->CopyFilterRules(this);
  // A file that the new folder refuses is left out, and the folder's copy goes on without it.
  for (const CFsFileEntry* f : files_) f->Clone(copy);
  // Subfolders in chain order; each clone goes to the head, so walk the chain back to front.
  std::vector<const CFsDirEntry*> subs;
  for (const CFsDirEntry* d = firstSubdir_; d; d = d->nextSibling_) subs.push_back(d);
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) (*it)->Clone(copy);
  return copy;
}
