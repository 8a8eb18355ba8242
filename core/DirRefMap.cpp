#include "DirRefMap.h"

CDirRefEntry* CDirRefMap::AddRef(const char* path, const char* name) {
  if (last_ && last_->m_path == (path ? path : "")) {
    last_->AdjustRef(TRUE);
    return last_;
  }
  CString key = path ? path : "";
  auto found = byPath_.find(key);
  if (found != byPath_.end()) {
    found->second->AdjustRef(TRUE);
    last_ = found->second.get();
    return last_;
  }
  auto entry = std::make_unique<CDirRefEntry>();
  entry->m_refCount = 1;
  entry->m_path = key;
  entry->m_name = name ? CString(name) : key;
  CDirRefEntry* raw = entry.get();
  byPath_.emplace(key, std::move(entry));
  last_ = raw;
  return raw;
}

CDirRefEntry* CDirRefMap::AddKeyed(const CString& path, uintptr_t key) {
  bool existed = byPath_.count(path) != 0;
  CDirRefEntry* entry = AddRef(path.c_str(), nullptr);
  // Filing by key holds no reference.
  if (existed) {
    entry->AdjustRef(FALSE);
  } else {
    entry->m_refCount = 0;
  }
  byKey_[key] = entry;
  entry->m_key = key;
  entry->filedUnder_.push_back(key);
  return entry;
}

CDirRefEntry* CDirRefMap::LookupKey(uintptr_t key) const {
  auto found = byKey_.find(key);
  return found == byKey_.end() ? nullptr : found->second;
}

CDirRefEntry* CDirRefMap::Find(const CString& path) const {
  if (last_ && last_->m_path == path) return last_;
  auto found = byPath_.find(path);
  return found == byPath_.end() ? nullptr : found->second.get();
}

void CDirRefMap::Release(const CString& path) {
  if (last_ && last_->m_path == path && last_->m_refCount > 1) {
    last_->AdjustRef(FALSE);
    return;
  }
  auto found = byPath_.find(path);
  if (found == byPath_.end()) return;
  CDirRefEntry* entry = found->second.get();
  entry->AdjustRef(FALSE);
  last_ = entry;
  if (entry->m_refCount != 0) return;
  last_ = nullptr;
  // Every key under which this entry is still filed goes with it; a key filed again since then belongs
  // to the other entry and stays.
  for (uintptr_t key : entry->filedUnder_) {
    auto filed = byKey_.find(key);
    if (filed != byKey_.end() && filed->second == entry) byKey_.erase(filed);
  }
  byPath_.erase(found);
}

CDirRefMap& GetDirRefMap() {
  static CDirRefMap map;
  return map;
}
