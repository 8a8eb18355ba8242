// libFuzzer target: the driver installer's device store and an INF file, both from the input (the store
// file up to the first NUL byte, the INF after it): the present devices listed with their hardware ids,
// the INF's class read and its driver installed on the first id. A store that was written reads back.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DeviceStore.h"
#include "FuzzScratch.h"
#include "setupapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string store = [] {
    const std::string folder = FuzzScratch() + "/store";
    ::mkdir(folder.c_str(), 0700);
    ::setenv("TESSARO_DEVICE_STORE", folder.c_str(), 1);
    return folder;
  }();
  static const std::string inf = FuzzScratch() + "/driver.inf";
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t storeBytes = nul ? size_t(nul - data) : size;
  if (!WriteFuzzInput(store + "/devices.txt", data, storeBytes)) return 0;
  if (!WriteFuzzInput(inf, nul ? nul + 1 : data + size, nul ? size - storeBytes - 1 : 0)) return 0;

  setupapi::DeviceInfoSet set;
  if (set.LoadPresent() != setupapi::kOk) return 0;
  std::string firstId;
  setupapi::Device* device = nullptr;
  for (size_t i = 0; i < 64 && set.EnumDeviceInfo(i, device) == setupapi::kOk; ++i) {
    std::vector<std::string> ids;
    if (set.GetHardwareIds(*device, ids) == setupapi::kOk && !ids.empty() && firstId.empty()) firstId = ids[0];
  }
  std::string className, classGuid;
  setupapi::GetINFClass(inf, className, classGuid);
  bool restart = false;
  if (!firstId.empty() && setupapi::UpdateDriverForPlugAndPlayDevices(firstId, inf, true, restart) == setupapi::kOk) {
    std::vector<setupapi::Device> devices;
    if (setupapi::ReadDeviceStore(devices) != setupapi::kOk) __builtin_trap();  // what was written reads back
  }
  std::error_code ec;
  std::filesystem::remove_all(store + "/drivers", ec);  // each run stores its own copy of the INF
  return 0;
}
