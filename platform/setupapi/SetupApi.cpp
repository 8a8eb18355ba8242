/*
 * Lists, creates, registers and removes devices, and matches a hardware id against an INF to
 * install its driver. A DeviceInfoSet keeps a list in memory: LoadPresent fills it, enumeration
 * hands out pointers into it, and a new device goes through CreateDeviceInfo and SetHardwareIds
 * before RegisterDevice puts it in the store. Each change to the store takes a DeviceStoreLock,
 * reads the whole device list, alters it and writes it back. Replaced or orphaned driver copies
 * are cleaned up after that write, so the written list no longer depends on them.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "DeviceStore.h"
#include "InfFile.h"
#include "setupapi.h"

namespace setupapi {

namespace {

constexpr size_t kMaxClassName = 32;

bool ValidGuid(const std::string& guid) {
  static const char kForm[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  // sizeof counts the terminating NUL, so the length needed is 38: 32 hex digits, four hyphens and
  // two braces. The equal length also keeps kForm[i] in range below.
  if (guid.size() != sizeof(kForm) - 1) return false;
  for (size_t i = 0; i < guid.size(); ++i) {
    if (kForm[i] == 'x' ? !std::isxdigit(static_cast<unsigned char>(guid[i])) : guid[i] != kForm[i]) return false;
  }
  return true;
}

bool ValidClassName(const std::string& name) {
  if (name.empty() || name.size() > kMaxClassName) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

// Both outputs are assigned before the check, so after kInvalidClass they may hold the rejected
// text.
DWORD ClassOf(const InfFile& inf, std::string& className, std::string& classGuid) {
  className = inf.Value("Version", "Class");
  classGuid = inf.Value("Version", "ClassGUID");
  if (!ValidClassName(className) || !ValidGuid(classGuid)) return kInvalidClass;
  return kOk;
}

// The install section of the model that names the hardware id, or empty.
std::string FindInstallSection(const InfFile& inf, const std::string& hardwareId) {
  const InfSection* manufacturers = inf.Section("Manufacturer");
  if (!manufacturers) return {};
  for (const InfEntry& maker : manufacturers->entries) {
    if (maker.fields.empty() || maker.fields[0].empty()) continue;
    // A line "Maker = Acme, NTamd64" gives the model section names "Acme" and "Acme.NTamd64",
    // tried in that order.
    std::vector<std::string> names{maker.fields[0]};
    for (size_t i = 1; i < maker.fields.size(); ++i) names.push_back(maker.fields[0] + "." + maker.fields[i]);
    for (const std::string& name : names) {
      const InfSection* models = inf.Section(name);
      if (!models) continue;
      // In a model line the first field names the install section and the ids start at field 1.
      // The first match in file order wins.
      for (const InfEntry& model : models->entries)
        for (size_t i = 1; i < model.fields.size(); ++i)
          if (SameHardwareId(model.fields[i], hardwareId) && !model.fields[0].empty()) return model.fields[0];
    }
  }
  return {};
}

const InfSection* InstallSection(const InfFile& inf, const std::string& name) {
  // The first section that exists is taken: for "Inst" that is "Inst", then "Inst.NTamd64", then
  // "Inst.NT".
  for (const char* suffix : {"", ".NTamd64", ".NT"})
    if (const InfSection* section = inf.Section(name + suffix)) return section;
  return nullptr;
}

}  // namespace

DWORD DeviceInfoSet::LoadPresent() {
  std::vector<Device> all;
  DWORD error = ReadDeviceStore(all);
  // Cleared before the error is looked at, so a failed load leaves an empty set and not the
  // devices of an earlier one.
  devices_.clear();
  if (error != kOk) return error;
  for (Device& d : all)
    if (d.present) devices_.push_back(std::move(d));
  return kOk;
}

// Callers count up from 0 until kNoMoreItems; the pointer is left untouched then. It points into
// devices_, so a later LoadPresent or CreateDeviceInfo can invalidate it.
DWORD DeviceInfoSet::EnumDeviceInfo(size_t index, Device*& device) {
  if (index >= devices_.size()) return kNoMoreItems;
  device = &devices_[index];
  return kOk;
}

DWORD DeviceInfoSet::GetHardwareIds(const Device& device, std::vector<std::string>& ids) const {
  if (device.hardwareIds.empty()) return kInvalidData;
  ids = device.hardwareIds;
  return kOk;
}

DWORD DeviceInfoSet::CreateDeviceInfo(const std::string& className, const std::string& classGuid, Device*& device) {
  if (!ValidClassName(className)) return kInvalidClass;
  std::vector<Device> all;
  if (DWORD error = ReadDeviceStore(all)) return error;
  std::string upper = className;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // Takes the lowest free number: with ROOT\NET\0000 in the store and ROOT\NET\0001 created in
  // this set, the new device becomes ROOT\NET\0002. Both lists are searched because devices
  // created here need not be registered yet.
  for (int n = 0; n < 10000; ++n) {
    char id[64];
    // The class name check bounds this at 5 + 32 + 1 + 4 = 42 characters and the NUL, which fits
    // the 64 bytes.
    std::snprintf(id, sizeof id, "ROOT\\%s\\%04d", upper.c_str(), n);
    auto taken = [&](const Device& d) { return SameNoCase(d.instanceId, id); };
    if (std::any_of(all.begin(), all.end(), taken) || std::any_of(devices_.begin(), devices_.end(), taken)) continue;
    Device created;
    created.instanceId = id;
    created.className = className;
    created.classGuid = classGuid;
    devices_.push_back(created);
    device = &devices_.back();
    return kOk;
  }
  return kWriteFault;
}

// Changes only the Device object passed in; the store sees the ids when RegisterDevice writes that
// object.
DWORD DeviceInfoSet::SetHardwareIds(Device& device, const std::vector<std::string>& ids) {
  if (ids.empty() || ids.size() > kMaxHardwareIds) return kInvalidData;
  for (const std::string& id : ids)
    if (id.empty() || !IsStorableText(id)) return kInvalidData;  // a line feed would start a record
  device.hardwareIds = ids;
  return kOk;
}

DWORD DeviceInfoSet::RegisterDevice(const Device& device) {
  // Held over both the read and the write, because the write replaces the whole list with what was
  // read plus this device.
  DeviceStoreLock lock;
  std::vector<Device> all;
  if (DWORD error = ReadDeviceStore(all)) return error;
  all.push_back(device);
  return WriteDeviceStore(all);
}

DWORD DeviceInfoSet::RemoveDevice(const Device& device) {
  DeviceStoreLock lock;
  std::vector<Device> all;
  if (DWORD error = ReadDeviceStore(all)) return error;
  auto it = std::find_if(all.begin(), all.end(), [&](const Device& d) { return d.instanceId == device.instanceId; });
  if (it == all.end()) return kNoSuchDevinst;
  // Copied because the erase below destroys the element that holds the name.
  const std::string driver = it->driver;
  all.erase(it);
  if (DWORD error = WriteDeviceStore(all)) return error;
  RemoveUnusedDriverFiles(all, {driver});
  return kOk;
}

DWORD GetINFClass(const std::string& infPath, std::string& className, std::string& classGuid) {
  InfFile inf;
  if (DWORD error = inf.Load(infPath)) return error;
  return ClassOf(inf, className, classGuid);
}

DWORD UpdateDriverForPlugAndPlayDevices(const std::string& hardwareId, const std::string& infPath, bool,
                                        bool& needsRestart) {
  // Set first, so every error return leaves it false.
  needsRestart = false;
  InfFile inf;
  if (DWORD error = inf.Load(infPath)) return error;
  std::string className, classGuid;
  if (DWORD error = ClassOf(inf, className, classGuid)) return error;
  const std::string sectionName = FindInstallSection(inf, hardwareId);
  const InfSection* install = sectionName.empty() ? nullptr : InstallSection(inf, sectionName);
  if (!install) return kNoCompatDrivers;
  DeviceStoreLock lock;
  std::vector<Device> all;
  if (DWORD error = ReadDeviceStore(all)) return error;
  // These pointers go into "all", which must not grow or shrink until the drivers are recorded
  // through them.
  std::vector<Device*> matching;
  for (Device& d : all)
    if (d.present && std::any_of(d.hardwareIds.begin(), d.hardwareIds.end(),
                                 [&](const std::string& id) { return SameHardwareId(id, hardwareId); }))
      matching.push_back(&d);
  if (matching.empty()) return kNoSuchDevinst;
  std::string stored;
  bool created = false;
  // The copy is made before any device refers to it, so the list written below names a file that
  // is already there.
  if (DWORD error = StoreDriverFile(inf.Text(), stored, created)) return error;
  std::vector<std::string> replaced;
  for (Device* d : matching) {
    replaced.push_back(d->driver);
    d->driver = stored;
  }
  // On failure only a copy made by this call is withdrawn; one that was there before is left
  // alone.
  if (DWORD error = WriteDeviceStore(all)) {
    if (created) RemoveUnusedDriverFiles({}, {stored});  // a copy other devices use stays
    return error;
  }
  // The updated list goes along with the old names, so a replaced name that some device still
  // carries can be recognised as in use.
  RemoveUnusedDriverFiles(all, replaced);
  // A bare "Reboot" line has no "=", so its key is empty and the word is field 0; "Reboot = 1"
  // does not count.
  for (const InfEntry& entry : install->entries)
    if (entry.key.empty() && !entry.fields.empty() &&
        (SameNoCase(entry.fields[0], "Reboot") || SameNoCase(entry.fields[0], "Restart")))
      needsRestart = true;
  return kOk;
}

bool SameHardwareId(const std::string& a, const std::string& b) { return SameNoCase(a, b); }

std::string ErrorName(DWORD error) {
  switch (error) {
    case kOk: return "ERROR_SUCCESS";
    case kFileNotFound: return "ERROR_FILE_NOT_FOUND";
    case kAccessDenied: return "ERROR_ACCESS_DENIED";
    case kInvalidData: return "ERROR_INVALID_DATA";
    case kWriteFault: return "ERROR_WRITE_FAULT";
    case kBadFileType: return "ERROR_BAD_FILE_TYPE";
    case kNoMoreItems: return "ERROR_NO_MORE_ITEMS";
    case kFileCorrupt: return "ERROR_FILE_CORRUPT";
    case kInfSyntax: return "ERROR_GENERAL_SYNTAX";
    case kInvalidClass: return "ERROR_INVALID_CLASS";
    case kNoSuchDevinst: return "ERROR_NO_SUCH_DEVINST";
    case kNoCompatDrivers: return "ERROR_NO_COMPAT_DRIVERS";
    // An unlisted code is printed in decimal, so 1 gives "error 1".
    default: return "error " + std::to_string(error);
  }
}

}  // namespace setupapi
