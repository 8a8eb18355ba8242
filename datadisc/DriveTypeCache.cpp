/*
 * Answers two questions about a folder's drive by device id: DeviceOf finds the id, and the first
 * folder met on a device supplies the answer kept for later ones. The two maps are shared by the
 * whole process and hold their answers until ForgetBatchDriveTypes empties them. The device hint
 * is per thread, so a KnownFolderDeviceScope serves only look-ups made on its own thread.
 */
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

// The folder whose device its reader knows (KnownFolderDeviceScope), nullptr when none.
thread_local const CString* t_knownPath = nullptr;
thread_local unsigned long long t_knownDevice = 0;

// The folder's device, as stat gives it; FALSE when it cannot be examined.
bool DeviceOf(const CString& folder, dev_t& device) {
  if (t_knownPath && *t_knownPath == folder) {
    device = dev_t(t_knownDevice);
    return true;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return false;
  device = st.st_dev;
  return true;
}
}  // namespace

KnownFolderDeviceScope::KnownFolderDeviceScope(const CString& path, unsigned long long device)
    : previousPath_(t_knownPath), previousDevice_(t_knownDevice) {
  // Only the address is kept, so the caller's string must outlive the scope.
  t_knownPath = &path;
  t_knownDevice = device;
}

KnownFolderDeviceScope::~KnownFolderDeviceScope() {
  t_knownPath = previousPath_;
  t_knownDevice = previousDevice_;
}

UINT BatchDriveType(const CString& folder) {
  dev_t device;
  // Without a device there is no key, so this answer is not remembered.
  if (!DeviceOf(folder, device)) return GetDriveType(folder.c_str());
  const auto [known, fresh] = Known().try_emplace(device, 0);
  if (fresh) known->second = GetDriveType(folder.c_str());
  return known->second;
}

bool BatchOnSeparateMedium(const CString& folder) {
  dev_t device;
  if (!DeviceOf(folder, device)) return OnSeparateMedium(folder.c_str());
  const auto [known, fresh] = Separate().try_emplace(device, false);
  if (fresh) known->second = OnSeparateMedium(folder.c_str());
  return known->second;
}

void ForgetBatchDriveTypes() {
  Known().clear();
  Separate().clear();
}
