// Shared, reference-counted records of source-folder paths. Tree entries that come from the same folder
// point to one record instead of each keeping a copy of the path. Records can also be filed under a
// number, which the project script reader uses for the folder numbers of a script's path table.
// Paths are compared exactly (with regard to case). Not locked: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "wintypes.h"

class CDirRefEntry {
 public:
  // add: count + 1; else count - 1 when above 0.
  void AdjustRef(BOOL add) {
    if (add) {
      ++m_refCount;
    } else if (m_refCount > 0) {
      --m_refCount;
    }
  }

  int m_refCount = 0;
  // Where the folder's sources led when files were first added from it (datadisc/SourcePlace.h notes it):
  // the folder's path with every symbolic link followed, where that differs from the path, and what each of
  // its names that was a symbolic link led to. Null: the path itself, and no name was a link.
  bool m_resolvedTaken = false;  // noted (once, with the first file)
  int64_t m_notedAt = 0;         // when (platform/regularfile's FileClockNow)
  struct Resolved {
    CString folder;
    std::unordered_map<CString, CString> links;
  };
  std::unique_ptr<Resolved> m_resolved;
  uintptr_t m_key = 0;  // the number it is filed under (0: none)
  CString m_path;           // as registered
  CString m_name;           // the second text given at registration (the path when none)

 private:
  friend class CDirRefMap;
  std::vector<uintptr_t> filedUnder_;  // every key this entry was filed under
};

class CDirRefMap {
 public:
  CDirRefMap() = default;
  ~CDirRefMap() = default;
  CDirRefMap(const CDirRefMap&) = delete;
  CDirRefMap& operator=(const CDirRefMap&) = delete;

  // A registered path gets one more reference; a new one gets an entry with count 1.
  CDirRefEntry* AddRef(const char* path, const char* name = nullptr);
  // Registers the path without a reference (a new entry has count 0) and files it under the key,
  // replacing what was filed there.
  CDirRefEntry* AddKeyed(const CString& path, uintptr_t key);
  // The entry filed under the key, or null.
  CDirRefEntry* LookupKey(uintptr_t key) const;
  // The entry of a registered path, or null; no reference is taken.
  CDirRefEntry* Find(const CString& path) const;
  // One reference less; at 0 the entry is removed from both maps and freed. Unknown paths: nothing.
  void Release(const CString& path);

  // Debug dump: "CDirRefMap ".
  CString Dump() const { return "CDirRefMap "; }
  size_t GetCount() const { return byPath_.size(); }

 private:
  std::unordered_map<CString, std::unique_ptr<CDirRefEntry>> byPath_;
  std::unordered_map<uintptr_t, CDirRefEntry*> byKey_;
  // The entry of the last path registered or released: a folder's files come one after the other, and
  // each would hash the same path again.
  CDirRefEntry* last_ = nullptr;
};

// The program's one map.
CDirRefMap& GetDirRefMap();
