#include "RecentFileList.h"

#include <algorithm>
#include <filesystem>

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

void CRecentFileList::Add(const std::string& given) {
  if (given.empty()) return;
  // Kept by its whole path: the list is used from any folder.
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(given, error);
  const std::string path = error ? given : whole.lexically_normal().string();
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > size_) entries_.resize(size_);
}

void CRecentFileList::Remove(size_t index) {
  if (index < entries_.size()) entries_.erase(entries_.begin() + long(index));
}
