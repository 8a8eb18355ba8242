// The recently used project files (four entries), kept in the program's profile under
// "ProfileSettings\Recent File List" as "File1" … "File4".
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kProfileSection = "ProfileSettings";
inline constexpr const char* kRecentFileSection = "ProfileSettings\\Recent File List";

class CRecentFileList {
 public:
  explicit CRecentFileList(size_t size = 4) : size_(size) {}
  void Load();
  void Save() const;
  // Moves or inserts a path at the top, made whole against the current folder.
  void Add(const std::string& path);
  void Remove(size_t index);
  const std::vector<std::string>& Entries() const { return entries_; }
  std::string First() const { return entries_.empty() ? std::string() : entries_.front(); }

 private:
  size_t size_;
  std::vector<std::string> entries_;
};
