// A device manager of our own in place of the system's: a device store (instance id, class, class GUID,
// hardware ids, driver), INF reading ([Version] Class and ClassGUID, the models and install sections, all
// read with bounds), a driver update that copies the INF into the store and records it, and removal.
// Errors are carried as Win32-style codes in the results, never in a thread-global last error.
//
// The store lives in $TESSARO_DEVICE_STORE when set, else $XDG_STATE_HOME/varnu/devices (default
// ~/.local/state/varnu/devices): "devices.txt" and the copied INF files in "drivers/". Every change
// replaces "devices.txt" atomically.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

namespace setupapi {

enum : DWORD {
  kOk = 0,
  kFileNotFound = 2,
  kAccessDenied = 5,
  kInvalidData = 13,
  kWriteFault = 29,
  kBadFileType = 222,
  kNoMoreItems = 259,
  kFileCorrupt = 1392,
  kInfSyntax = 0xE0000003,       // the INF file is damaged
  kInvalidClass = 0xE0000209,    // no usable class in [Version]
  kNoSuchDevinst = 0xE000020B,   // no present device has the hardware id
  kNoCompatDrivers = 0xE0000228, // no model of the INF names the hardware id
};

struct Device {
  std::string instanceId;
  std::string className;
  std::string classGuid;
  std::vector<std::string> hardwareIds;
  std::string driver;  // file name of the INF in drivers/, empty: none
  bool present = true;
};

// The store's folder.
std::string StoreFolder();

// The devices of the store (the file read with bounds). A missing store holds no device.
class DeviceInfoSet {
 public:
  // All present devices ("GetClassDevs(All Present Devices)").
  DWORD LoadPresent();
  // ERROR_NO_MORE_ITEMS past the end.
  DWORD EnumDeviceInfo(size_t index, Device*& device);
  // The hardware id list; a device without one gives ERROR_INVALID_DATA.
  DWORD GetHardwareIds(const Device& device, std::vector<std::string>& ids) const;
  // A new device of a class with a generated instance id (not stored until registered).
  DWORD CreateDeviceInfo(const std::string& className, const std::string& classGuid, Device*& device);
  DWORD SetHardwareIds(Device& device, const std::vector<std::string>& ids);
  DWORD RegisterDevice(const Device& device);
  DWORD RemoveDevice(const Device& device);

 private:
  std::vector<Device> devices_;
};

// [Version] Class (at most 32 characters) and ClassGUID of an INF file.
DWORD GetINFClass(const std::string& infPath, std::string& className, std::string& classGuid);
// Installs the INF's driver on every present device with the hardware id: the INF is copied into the
// store and recorded on them. needsRestart: the install section asks for a restart.
DWORD UpdateDriverForPlugAndPlayDevices(const std::string& hardwareId, const std::string& infPath, bool force,
                                        bool& needsRestart);

// Hardware ids are compared without regard to case, as the system's device manager compares them.
bool SameHardwareId(const std::string& a, const std::string& b);

// Text of one of the codes above.
std::string ErrorName(DWORD error);

}  // namespace setupapi
