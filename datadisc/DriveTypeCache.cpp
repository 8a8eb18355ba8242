#include "DriveTypeCache.h"

#include <sys/stat.h>

#include <unordered_map>

#include "DriveTypes.h"

namespace {
std::unordered_map<dev_t, UINT>& Known() {
  static std::unordered_map<dev_t, UINT> known;
  return known;
}
std::unordered_map<dev_t, bool>& Separate() {
  static std::unordered_map<dev_t, bool> separate;
  return separate;
}
}  // namespace

UINT BatchDriveType(const CString& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return GetDriveType(folder.c_str());
  const auto [known, fresh] = Known().try_emplace(st.st_dev, 0);
  if (fresh) known->second = GetDriveType(folder.c_str());
  return known->second;
}

bool BatchOnSeparateMedium(const CString& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return OnSeparateMedium(folder.c_str());
  const auto [known, fresh] = Separate().try_emplace(st.st_dev, false);
  if (fresh) known->second = OnSeparateMedium(folder.c_str());
  return known->second;
}

void ForgetBatchDriveTypes() {
  Known().clear();
  Separate().clear();
}
