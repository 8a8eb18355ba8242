// A hash map of nonzero keys (pointers, hashes; 64 bits unless Key says less) to small values, in one array
// of slots: linear probing, at most 7/8 full, and a deletion moves the later slots of its run back, so there
// are no tombstones. No allocation per entry and no rehash of nodes: the slots are all there is. An empty
// Value makes a set of keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumvol {

template <typename Value, typename Key = uint64_t>
class FlatKeyMap {
 public:
  // The key's value, or null.
  Value* Find(Key key) {
    if (slots_.empty() || key == 0) return nullptr;
    for (size_t i = Home(key);; i = Next(i)) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == 0) return nullptr;
    }
  }
  const Value* Find(Key key) const { return const_cast<FlatKeyMap*>(this)->Find(key); }
  bool Contains(Key key) const { return Find(key) != nullptr; }

  // The key's value, made value-initialised when the key is new (inserted says which). The key is not 0.
  Value& Insert(Key key, bool* inserted = nullptr) {
    if (Value* found = Find(key)) {
      if (inserted) *inserted = false;
      return *found;
    }
    if ((size_ + 1) * 8 > slots_.size() * 7) Grow();
    size_t i = Home(key);
    while (slots_[i].key != 0) i = Next(i);
    slots_[i] = Slot{key, Value{}};
    ++size_;
    if (inserted) *inserted = true;
    return slots_[i].value;
  }

  // Removes the key; false when it was not there.
  bool Erase(Key key) {
    if (slots_.empty() || key == 0) return false;
    size_t hole = Home(key);
    while (slots_[hole].key != key) {
      if (slots_[hole].key == 0) return false;
      hole = Next(hole);
    }
    // Every later slot of the run whose home lies at or before the hole (cyclically) moves into it.
    for (size_t i = Next(hole); slots_[i].key != 0; i = Next(i)) {
      const size_t home = Home(slots_[i].key);
      const bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
      if (movable) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = Slot{};
    --size_;
    return true;
  }

  size_t Size() const { return size_; }
  void Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    size_ = 0;
  }

 private:
  struct Slot {
    Key key = 0;
    [[no_unique_address]] Value value{};  // an empty Value makes a set of keys
  };

  static uint64_t Mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return k;
  }
  size_t Home(Key key) const { return size_t(Mix(key)) & (slots_.size() - 1); }
  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? 4 : old.size() * 2);
    for (const Slot& s : old) {
      if (s.key == 0) continue;
      size_t i = Home(s.key);
      while (slots_[i].key != 0) i = Next(i);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace lumvol
