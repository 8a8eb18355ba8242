/*
 * Turns the token list given to Run into an install, a removal or the usage text, and the result
 * into an exit code. An install first walks the present devices: a match has its driver updated, a
 * walk that reaches its end without one leads to a new root device, and another error ends the
 * run. Failing steps report themselves at once through ReportSetupError, while the error code goes
 * back by reference so that the caller can choose its branch. InstallDriver and RemoveDevices hold
 * the store lock from start to finish, and the helpers between them rely on that.
 */
#include "DriverInstaller.h"

#include <cstdio>

#include "DeviceStore.h"
#include "ResStrings.h"
#include "setupapi.h"

namespace drvsetup {

namespace {

// Error texts have consecutive ids from kIdFirstErrorText on, so new ones go at the end of that
// run.
enum : UINT {
  kIdUsage = 6081000,
  kIdStepFailed = 6081001,
  kIdFirstErrorText = 6081010,
};

// An empty function here means that Print writes to stderr.
std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

std::string ErrorText(DWORD error) {
  // The position of a code is the offset of its text: kAccessDenied at index 1 reads string
  // 6081011. Reordering the list without the resources would give errors the wrong words.
  static const DWORD kCodes[] = {setupapi::kFileNotFound,  setupapi::kAccessDenied,   setupapi::kInvalidData,
                                 setupapi::kWriteFault,    setupapi::kBadFileType,    setupapi::kNoMoreItems,
                                 setupapi::kFileCorrupt,   setupapi::kInfSyntax,      setupapi::kInvalidClass,
                                 setupapi::kNoSuchDevinst, setupapi::kNoCompatDrivers};
  for (UINT i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i)
    if (kCodes[i] == error) return LoadResString(kIdFirstErrorText + i);
  return setupapi::ErrorName(error);
}

void Print(const std::string& text) {
  if (Sink())
    Sink()(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool Lists(const std::vector<std::string>& ids, const std::string& wanted) {
  for (const std::string& id : ids)
    if (setupapi::SameHardwareId(id, wanted)) return true;
  return false;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> tokens;
  size_t at = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (tokens.size() < 4) {
    while (at < line.size() && blank(line[at])) ++at;
    if (at >= line.size()) break;
    // With three tokens taken, the rest is copied unparsed, quotes and trailing blanks included.
    if (tokens.size() == 3) {
      tokens.push_back(line.substr(at));
      break;
    }
    std::string token;
    bool quoted = false;
    // A quote may open or close inside a token, so x"y z"w gives the one token xy zw. An unclosed
    // quote runs to the end of the line, and a bare pair gives an empty token.
    for (; at < line.size() && (quoted || !blank(line[at])); ++at) {
      if (line[at] == '"')
        quoted = !quoted;
      else
        token += line[at];
    }
    tokens.push_back(token);
  }
  return tokens;
}

void SetReportSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

int ReportSetupError(const std::string& step, DWORD error) {
  // The normal end of an enumeration is named to the hook but is no failure to print.
  if (error == setupapi::kNoMoreItems) return 0;
  Print(FormatMessageText(LoadResString(kIdStepFailed), {step, ErrorText(error)}));
  return 0;
}

BOOL FindPresentDevice(const std::string& hardwareId, DWORD& error) {
  setupapi::DeviceInfoSet set;
  error = set.LoadPresent();
  if (error != setupapi::kOk) {
    ReportSetupError("GetClassDevs(All Present Devices)", error);
    return FALSE;
  }
  for (size_t index = 0;; ++index) {
    setupapi::Device* device = nullptr;
    error = set.EnumDeviceInfo(index, device);
    if (error != setupapi::kOk) break;
    std::vector<std::string> ids;
    DWORD read = set.GetHardwareIds(*device, ids);
    // Only this device is passed over; other read errors stop the search, because the match might
    // be the device that could not be read.
    if (read == setupapi::kInvalidData) continue;
    if (read != setupapi::kOk) {
      error = read;
      ReportSetupError("GetDeviceRegistryProperty", error);
      break;
    }
    if (Lists(ids, hardwareId)) {
      error = setupapi::kOk;
      break;
    }
  }
  if (error != setupapi::kOk) ReportSetupError("EnumDeviceInfo", error);
  // On FALSE the caller must look at error: kNoMoreItems means the walk was complete and found
  // nothing, anything else that the answer is unknown.
  return error == setupapi::kOk;
}

// The order matters: the INF gives the class the device is created in, the id is set before
// registration, and the update then looks for registered devices with that id. Only a failure
// after registration has a device to take back.
BOOL InstallRootDevice(const std::string& hardwareId, const std::string& infPath, bool& needsRestart,
                       DWORD& error) {
  std::string className, classGuid;
  error = setupapi::GetINFClass(infPath, className, classGuid);
  if (error != setupapi::kOk) {
    ReportSetupError("GetINFClass", error);
    return FALSE;
  }
  setupapi::DeviceInfoSet set;  // the list for that class
  setupapi::Device* device = nullptr;
  error = set.CreateDeviceInfo(className, classGuid, device);
  if (error != setupapi::kOk) {
    ReportSetupError("CreateDeviceInfo", error);
    return FALSE;
  }
  error = set.SetHardwareIds(*device, {hardwareId});
  if (error != setupapi::kOk) {
    ReportSetupError("SetDeviceRegistryProperty", error);
    return FALSE;
  }
  error = set.RegisterDevice(*device);
  if (error != setupapi::kOk) {
    ReportSetupError("CallClassInstaller(REGISTERDEVICE)", error);
    return FALSE;
  }
  error = setupapi::UpdateDriverForPlugAndPlayDevices(hardwareId, infPath, true, needsRestart);
  if (error != setupapi::kOk) {
    ReportSetupError("UpdateDriverForPlugAndPlayDevices", error);
    // The new device goes again; the update's error is what is left.
    if (DWORD removal = set.RemoveDevice(*device)) ReportSetupError("CallClassInstaller(REMOVE)", removal);
    return FALSE;
  }
  return TRUE;
}

int InstallDriver(const std::string& infPath, const std::string& hardwareId) {
  setupapi::DeviceStoreLock lock;  // a second drvsetup waits until this run is done with the store
  DWORD error = setupapi::kOk;
  bool needsRestart = false;
  // A root device is created only after a complete search, so a failed walk cannot lead to a
  // duplicate.
  if (FindPresentDevice(hardwareId, error)) {
    error = setupapi::UpdateDriverForPlugAndPlayDevices(hardwareId, infPath, true, needsRestart);
    if (error != setupapi::kOk) {
      ReportSetupError("UpdateDriverForPlugAndPlayDevices", error);
      return kInstallFailed;
    }
  } else if (error == setupapi::kNoMoreItems) {
    if (!InstallRootDevice(hardwareId, infPath, needsRestart, error)) return kInstallFailed;
  } else {
    return kInstallFailed;
  }
  return needsRestart ? kInstalledRestart : kInstalled;
}

int RemoveDevices(const std::string& hardwareId) {
  setupapi::DeviceStoreLock lock;
  setupapi::DeviceInfoSet set;
  DWORD error = set.LoadPresent();
  if (error != setupapi::kOk) {
    ReportSetupError("GetClassDevs(All Present Devices)", error);
    return kRemoveFailed;
  }
  bool removalFailed = false;
  // The index also advances after a removal, so the walk relies on the other entries keeping their
  // positions in the set.
  for (size_t index = 0;; ++index) {
    setupapi::Device* device = nullptr;
    error = set.EnumDeviceInfo(index, device);
    if (error != setupapi::kOk) break;
    std::vector<std::string> ids;
    DWORD read = set.GetHardwareIds(*device, ids);
    if (read == setupapi::kInvalidData) continue;
    if (read != setupapi::kOk) {
      error = read;
      ReportSetupError("GetDeviceRegistryProperty", error);
      break;
    }
    if (!Lists(ids, hardwareId)) continue;
    if (DWORD removal = set.RemoveDevice(*device)) {
      ReportSetupError("CallClassInstaller(REMOVE)", removal);
      removalFailed = true;  // the walk goes on, and the failure is not lost at its end
    }
  }
  if (error != setupapi::kNoMoreItems) ReportSetupError("EnumDeviceInfo", error);
  // Success needs a walk that reached its end and no failed removal; finding no matching device
  // counts as success.
  return (error != setupapi::kNoMoreItems || removalFailed) ? kRemoveFailed : kRemoved;
}

// The number of tokens picks the action, and tokens after the second are ignored by an install.
int Run(const std::vector<std::string>& tokens) {
  if (tokens.size() >= 2) return InstallDriver(tokens[0], tokens[1]);
  if (tokens.size() == 1) return RemoveDevices(tokens[0]);
  Print(UsageText());
  return kInstallFailed;
}

std::string UsageText() { return LoadResString(kIdUsage); }

}  // namespace drvsetup
