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

// kOk (a missing file is an empty store) or kFileCorrupt.
DWORD ReadDeviceStore(std::vector<Device>& devices);
// kOk or kWriteFault; the old file stays whole when the write fails.
DWORD WriteDeviceStore(const std::vector<Device>& devices);
// Copies an INF into drivers/ under a name of its own; kOk or kWriteFault.
DWORD StoreDriverFile(const std::string& infText, std::string& storedName);

}  // namespace setupapi
