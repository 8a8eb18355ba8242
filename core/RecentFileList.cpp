#include "RecentFileList.h"

#include <algorithm>

#include "SettingsStore.h"

void CRecentFileList::Load() {
  entries_.clear();
  for (size_t i = 1; i <= size_; ++i) {
    CString path;
    std::string key = "File" + std::to_string(i);
    if (ReadSetting(kRecentFileSection, key.c_str(), "", path)) entries_.push_back(path);
  }
}

void CRecentFileList::Save() const {
  for (size_t i = 1; i <= size_; ++i) {
    std::string key = "File" + std::to_string(i);
    WriteSetting(kRecentFileSection, key.c_str(), i <= entries_.size() ? entries_[i - 1].c_str() : nullptr);
  }
}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > size_) entries_.resize(size_);
}

void CRecentFileList::Remove(size_t index) {
  if (index < entries_.size()) entries_.erase(entries_.begin() + long(index));
}
