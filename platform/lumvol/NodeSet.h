// A set of node addresses kept as one bit per 8 bytes of each 4 KiB page that holds a member: nodes made one
// after the other (the program's entries fill their memory in order) share a page's 64-byte bitmap, so a
// look-up mostly finds its line in the cache, where a hash of each address would miss it once per node. A
// page's bitmap goes when its last member does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FlatKeyMap.h"

namespace lumvol {

class NodeSet {
 public:
  bool Contains(const void* node) const {
    const uint64_t address = reinterpret_cast<uintptr_t>(node);
    const uint32_t* page = FindPage(PageOf(address));
    return page && (bitmaps_[*page].bits[Word(address)] & Bit(address)) != 0;
  }

  // Adds the node; false when it was there already.
  bool Insert(const void* node) {
    const uint64_t address = reinterpret_cast<uintptr_t>(node);
    uint32_t page = 0;
    if (const uint32_t* found = FindPage(PageOf(address))) {
      page = *found;
    } else {
      page = NewBitmap();
      pages_.Insert(PageOf(address)) = page;
    }
    Bitmap& bitmap = bitmaps_[page];
    uint64_t& word = bitmap.bits[Word(address)];
    if (word & Bit(address)) return false;
    word |= Bit(address);
    ++bitmap.members;
    ++size_;
    return true;
  }

  // Takes the node out; false when it was not there.
  bool Erase(const void* node) {
    const uint64_t address = reinterpret_cast<uintptr_t>(node);
    const uint32_t* found = FindPage(PageOf(address));
    if (!found) return false;
    const uint32_t page = *found;
    Bitmap& bitmap = bitmaps_[page];
    uint64_t& word = bitmap.bits[Word(address)];
    if (!(word & Bit(address))) return false;
    word &= ~Bit(address);
    --size_;
    if (--bitmap.members == 0) {
      if (lastPage_ == PageOf(address)) lastPage_ = 0;
      pages_.Erase(PageOf(address));
      freeBitmaps_.push_back(page);
    }
    return true;
  }

  size_t Size() const { return size_; }

 private:
  static constexpr unsigned kPageShift = 12;
  static constexpr size_t kWords = (size_t(1) << kPageShift) / 8 / 64;

  struct Bitmap {
    uint64_t bits[kWords] = {};
    uint32_t members = 0;
  };

  // Page numbers start above 0 (no node lies in the first page), as the map's keys must.
  static uint64_t PageOf(uint64_t address) { return address >> kPageShift; }
  static size_t Word(uint64_t address) { return (address >> 9) & (kWords - 1); }
  static uint64_t Bit(uint64_t address) { return uint64_t(1) << ((address >> 3) & 63); }

  // The bitmap of a page, or null. The program links and unlinks nodes that lie side by side one after the
  // other, so the last page found answers most look-ups without the map.
  const uint32_t* FindPage(uint64_t page) const {
    if (page == lastPage_) return &lastBitmap_;
    const uint32_t* found = pages_.Find(page);
    if (found) {
      lastPage_ = page;
      lastBitmap_ = *found;
    }
    return found;
  }

  uint32_t NewBitmap() {
    if (!freeBitmaps_.empty()) {
      const uint32_t page = freeBitmaps_.back();
      freeBitmaps_.pop_back();
      bitmaps_[page] = Bitmap{};
      return page;
    }
    bitmaps_.emplace_back();
    return uint32_t(bitmaps_.size() - 1);
  }

  FlatKeyMap<uint32_t> pages_;  // page number → bitmap
  mutable uint64_t lastPage_ = 0;  // the page FindPage found last (0: none), and its bitmap
  mutable uint32_t lastBitmap_ = 0;
  std::vector<Bitmap> bitmaps_;
  std::vector<uint32_t> freeBitmaps_;
  size_t size_ = 0;
};

}  // namespace lumvol
