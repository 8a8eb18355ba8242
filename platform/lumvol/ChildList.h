// The children of one linked folder, in link order. A child taken out of the middle leaves a hole instead
// of moving every later one, and once children go the list keeps their positions, so that taking out many
// children in any order costs about as much as linking them did. The holes go when they are half the list,
// or before the list is read by position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FlatKeyMap.h"
#include "lumvol.h"

namespace lumvol {

// The key of a node in the formatter's maps: its address.
inline uint64_t NodeKey(const FileTreeEntry* node) { return reinterpret_cast<uintptr_t>(node); }

class ChildList {
 public:
  // Every child, holes (null) included, in link order.
  const std::vector<FileTreeEntry*>& Slots() const { return nodes_; }
  size_t Size() const { return nodes_.size() - holes_; }

  void Add(FileTreeEntry* node) {
    if (positions_) positions_->Insert(NodeKey(node)) = uint32_t(nodes_.size());
    nodes_.push_back(node);
  }

  // Takes the child out; false when it is not one.
  bool Remove(FileTreeEntry* node) {
    if (!node) return false;
    size_t at = nodes_.size();
    if (!nodes_.empty() && nodes_.back() == node) {
      at = nodes_.size() - 1;  // the last linked: where a folder's contents go from
    } else if (nodes_.size() <= kLinearSearch) {
      for (size_t i = nodes_.size(); i-- > 0;)
        if (nodes_[i] == node) {
          at = i;
          break;
        }
    } else {
      if (!positions_) IndexPositions();
      if (const uint32_t* found = positions_->Find(NodeKey(node))) at = *found;
    }
    if (at == nodes_.size()) return false;
    if (positions_) positions_->Erase(NodeKey(node));
    if (at + 1 == nodes_.size()) {
      nodes_.pop_back();
      while (!nodes_.empty() && !nodes_.back()) {  // holes at the end go with it
        nodes_.pop_back();
        --holes_;
      }
    } else {
      nodes_[at] = nullptr;
      if (++holes_ * 2 > nodes_.size()) Compact();
    }
    return true;
  }

  // The list without holes (positions are kept again when children next go).
  void Compact() {
    if (!holes_) return;
    size_t kept = 0;
    for (FileTreeEntry* n : nodes_)
      if (n) nodes_[kept++] = n;
    nodes_.resize(kept);
    holes_ = 0;
    positions_.reset();
  }

 private:
  static constexpr size_t kLinearSearch = 64;

  void IndexPositions() {
    positions_ = std::make_unique<FlatKeyMap<uint32_t>>();
    for (size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i]) positions_->Insert(NodeKey(nodes_[i])) = uint32_t(i);
  }

  std::vector<FileTreeEntry*> nodes_;
  size_t holes_ = 0;
  std::unique_ptr<FlatKeyMap<uint32_t>> positions_;  // child → slot, while children go
};

}  // namespace lumvol
