// The file each source path of an image index led to when its entry was added (device, inode, size), kept for
// the reading of the index: 32 bytes a path instead of a copy of it. A path is known by a 64-bit hash keyed
// afresh for each run of the program, so no name can be made to meet another's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class SourceIdentities {
 public:
  // A later identity of the same path replaces the earlier one.
  void Add(std::string_view path, uint64_t device, uint64_t inode, uint64_t size = 0);
  bool Find(std::string_view path, uint64_t& device, uint64_t& inode, uint64_t* size = nullptr);
  void Clear();

 private:
  struct Entry {
    uint64_t key;
    uint64_t device;
    uint64_t inode;
    uint64_t size;
  };
  static uint64_t Key(std::string_view path);
  // Sorts what was added since the last look-up.
  void Seal();
  std::vector<Entry> entries_;
  size_t sorted_ = 0;  // entries_ up to here are sorted by key, each key once
};
