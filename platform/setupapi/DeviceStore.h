// The store file "devices.txt": one "[instance id]" section a device with Class, ClassGUID, Present,
// Driver and one HardwareID line per id. Read with bounds; written whole, atomically.
#pragma once

#include <string>
#include <vector>

#include "setupapi.h"

namespace setupapi {

inline constexpr size_t kMaxDevices = 10000;
inline constexpr size_t kMaxHardwareIds = 64;
inline constexpr size_t kMaxIdLength = 200;

// True for a text the store can hold on one line: an id, name or GUID of at most kMaxIdLength bytes
// without control characters.
bool IsStorableText(const std::string& text);

// Holds the store's lock (a lock file beside the store) from construction to destruction, so that the
// read-modify-write of one program is never interleaved with another's. Nested holders in one process
// share the first one's lock.
class DeviceStoreLock {
 public:
  DeviceStoreLock();
  ~DeviceStoreLock();
  DeviceStoreLock(const DeviceStoreLock&) = delete;
  DeviceStoreLock& operator=(const DeviceStoreLock&) = delete;
};

// kOk (a missing file is an empty store) or kFileCorrupt.
DWORD ReadDeviceStore(std::vector<Device>& devices);
// kOk, kInvalidData for a device with a text the store cannot hold (nothing is written) or kWriteFault;
// the old file stays whole when the write fails.
DWORD WriteDeviceStore(const std::vector<Device>& devices);
// Copies an INF into drivers/ under a name of its own; kOk or kWriteFault.
DWORD StoreDriverFile(const std::string& infText, std::string& storedName, bool& created);
// Deletes each of the copied INF files named that no device of the store uses any more.
void RemoveUnusedDriverFiles(const std::vector<Device>& devices, const std::vector<std::string>& names);

}  // namespace setupapi
