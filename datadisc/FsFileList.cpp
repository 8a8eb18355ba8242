// The folder's file list, chained through the files (FsEntry.h).
#include <utility>
#include <vector>

#include "FsEntry.h"

void FsFileList::push_front(CFsFileEntry* file) {
  file->previousInFolder_ = nullptr;
  file->nextInFolder_ = head_;
  (head_ ? head_->previousInFolder_ : tail_) = file;
  head_ = file;
  ++size_;
}

void FsFileList::push_back(CFsFileEntry* file) {
  file->nextInFolder_ = nullptr;
  file->previousInFolder_ = tail_;
  (tail_ ? tail_->nextInFolder_ : head_) = file;
  tail_ = file;
  ++size_;
}

// Unchains the file without deleting it. The iterator returned stands on the next file, so a loop
// can go on from it.
FsFileList::iterator FsFileList::erase(iterator at) {
  CFsFileEntry* file = at.entry_;
  CFsFileEntry* next = file->nextInFolder_;
  (file->previousInFolder_ ? file->previousInFolder_->nextInFolder_ : head_) = next;
  (next ? next->previousInFolder_ : tail_) = file->previousInFolder_;
  file->previousInFolder_ = file->nextInFolder_ = nullptr;
  --size_;
  return {this, next};
}

// The files' links do not name their list, so three fields are enough, however many files there
// are.
void FsFileList::swap(FsFileList& other) {
  std::swap(head_, other.head_);
  std::swap(tail_, other.tail_);
  std::swap(size_, other.size_);
}

// push_back rewrites both links of each file, so the old chain needs no undoing. Each file must
// appear once; one left out is no longer in the list.
void FsFileList::Reorder(const std::vector<CFsFileEntry*>& files) {
  head_ = tail_ = nullptr;
  size_ = 0;
  for (CFsFileEntry* file : files) push_back(file);
}
