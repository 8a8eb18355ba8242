// What a folder's name index is made of: a hash of a name folded as the folder's look-ups compare it, and a
// set of such hashes that says whether a name may be in the folder (the folder's lists decide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Hashes of a name folded the way the folder's look-ups compare names: an ISO 9660 name (code page 850) with
// A-Z as a-z, a Joliet name (UTF-16) with every unit lowered. The name ends at n units or at a 0 unit. Two
// names the look-ups call equal have the same hash.
uint64_t FoldedIsoNameHash(const char* name, size_t n);
uint64_t FoldedJolietNameHash(const char16_t* name, size_t n);

// The hashes of the names of a folder's files or subfolders, in one tree. Names are only ever added: an
// entry that leaves keeps its hash here (a stale one) until the owner builds the set again from its lists,
// which it does once the stale hashes outnumber the live ones, so a look-up may find a name that went (the
// lists then say no) but never misses one that is there. Open addressing at most half full: a name that is
// not there costs one or two probes.
class FsNameKeySet {
 public:
  bool MayHold(uint64_t hash) const {
    if (keys_.empty()) return false;
    const uint32_t key = Key(hash);
    for (size_t i = key & (keys_.size() - 1);; i = (i + 1) & (keys_.size() - 1)) {
      if (keys_[i] == key) return true;
      if (keys_[i] == 0) return false;
    }
  }
  void Add(uint64_t hash);
  // An entry left: its hash stays. True when the set should be built again (stale hashes outnumber live ones).
  bool Remove();
  // Empties the set (keeping its room when keepRoom, for building it again).
  void Clear(bool keepRoom = false);
  // Names added and not removed.
  size_t Live() const { return live_; }

 private:
  // The slot key of a hash: its halves folded into 32 bits, never 0 (the mark of an empty slot).
  static uint32_t Key(uint64_t hash) {
    const uint32_t key = uint32_t(hash ^ (hash >> 32));
    return key ? key : 1;
  }
  void Grow();

  std::vector<uint32_t> keys_;
  uint32_t used_ = 0;  // slots taken (live and stale keys)
  uint32_t live_ = 0;
};
