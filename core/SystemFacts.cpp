/*
 * Gathers the facts for a list of label and value pairs. GetMemoryStatus reads the kernel's memory
 * text and ParseMemInfo turns it into a MemoryStatus, which the caller hands to SystemPageRows;
 * that function asks for the operating system, the SCSI adapter and the helper library itself. The
 * adapter and helper rows appear only when there is something to name. The one piece of state kept
 * here is the callback behind SessionManagerNameSource.
 */
#include "SystemFacts.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <cstring>

#include "OpeningAside.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "SystemInfo.h"
#include "aspi.h"

namespace {

enum : UINT {
  kIdsAvailableVirtual = 220,
  kIdsTotalVirtual = 221,
  kIdsAvailablePage = 222,
  kIdsTotalPage = 223,
  kIdsAvailablePhysical = 224,
  kIdsTotalPhysical = 225,
  kIdsMemoryUsage = 219,
  kIdsProcessorType = 226,
  kIdsOsVersion = 230,
  kIdsOsAdditional = 234,
  kIdsUnknown = 235,
  kIdsScsiInterface = 957,
};

CString Kilobytes(unsigned long long bytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%llu KB", bytes / 1024);
  return text;
}

// The driver of the first host adapter as the system names it (sysfs "proc_name"); empty without one.
CString FirstAdapterDriver() {
  if (aspi::OpeningUnderWay()) return {};  // the buses are still being scanned: nothing known yet, no wait
  const DWORD info = GetASPI32SupportInfo();
  // The low byte is the number of adapters and the next byte the status, so adapter 0 is asked
  // only after a completed answer that counts at least one.
  if (((info >> 8) & 0xFF) != SS_COMP || (info & 0xFF) == 0) return {};
  SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = SC_HA_INQUIRY;
  inquiry.SRB_HaId = 0;
  if (SendASPI32Command(&inquiry) != SS_COMP) return {};
  // The identifier is a fixed-size field that may be full without a terminating zero, so its
  // length is bounded by the field.
  return CString(inquiry.HA_Identifier, strnlen(inquiry.HA_Identifier, sizeof inquiry.HA_Identifier));
}

}  // namespace

// Fields whose line is absent keep the value the caller passed in, except availableVirtual and
// load, which are computed anew each time.
bool ParseMemInfo(const CString& text, MemoryStatus& out) {
  std::istringstream lines(text);
  std::string line;
  bool total = false;
  unsigned long long committed = 0;
  while (std::getline(lines, line)) {
    char key[64] = {};
    unsigned long long kb = 0;
    // Both the key and a number must be read, so blank or differently shaped lines are passed
    // over.
    if (std::sscanf(line.c_str(), "%63[^:]: %llu", key, &kb) != 2) continue;
    const std::string name = key;
    const unsigned long long bytes = kb * 1024;
    if (name == "MemTotal") out.totalPhysical = bytes, total = true;
    else if (name == "MemAvailable") out.availablePhysical = bytes;
    else if (name == "SwapTotal") out.totalPage = bytes;
    else if (name == "SwapFree") out.availablePage = bytes;
    else if (name == "CommitLimit") out.totalVirtual = bytes;
    else if (name == "Committed_AS") committed = bytes;
  }
  // Worked out after the loop, so the order of the lines does not matter. With overcommit the
  // committed amount can exceed the limit; the unsigned difference would wrap, hence 0.
  out.availableVirtual = out.totalVirtual > committed ? out.totalVirtual - committed : 0;
  // A total of 8000 kB with 6000 kB available gives 2000 * 100 / 8000 = 25. The min keeps the
  // subtraction from wrapping, and a zero total skips the division.
  out.load = out.totalPhysical ? unsigned((out.totalPhysical - std::min(out.availablePhysical, out.totalPhysical)) *
                                          100 / out.totalPhysical)
                               : 0;
  return total;
}

bool GetMemoryStatus(MemoryStatus& out) {
  std::string text;
  if (ReadRegularFile("/proc/meminfo", 1 << 16, text) != RegularFileStatus::kOk &&
      ReadRegularFile("/proc/meminfo", 1 << 16, text) != RegularFileStatus::kTooLarge)
    return false;
  return ParseMemInfo(text, out);
}

// Returns a reference to the stored callback, so a caller installs one by assigning to the result;
// it is constructed on first use.
std::function<CString()>& SessionManagerNameSource() {
  static std::function<CString()> source;
  return source;
}

std::vector<std::pair<CString, CString>> SystemPageRows(const MemoryStatus& memory) {
  std::vector<std::pair<CString, CString>> rows = {
      {LoadResString(kIdsTotalPhysical), Kilobytes(memory.totalPhysical)},
      {LoadResString(kIdsAvailablePhysical), Kilobytes(memory.availablePhysical)},
      {LoadResString(kIdsTotalPage), Kilobytes(memory.totalPage)},
      {LoadResString(kIdsAvailablePage), Kilobytes(memory.availablePage)},
      {LoadResString(kIdsTotalVirtual), Kilobytes(memory.totalVirtual)},
      {LoadResString(kIdsAvailableVirtual), Kilobytes(memory.availableVirtual)},
      {LoadResString(kIdsMemoryUsage), std::to_string(memory.load) + " %"},
      // The 80386/80486/Pentium types have no meaning on today's processors.
      {LoadResString(kIdsProcessorType), LoadResString(kIdsUnknown)},
  };
  CString id, name, version, extra;
  GetOsVersionInfo(id, name, version, &extra);
  rows.push_back({LoadResString(kIdsOsVersion), name + " " + version});
  rows.push_back({LoadResString(kIdsOsAdditional), extra});
  // Only with a host adapter: its driver and the SCSI layer that serves it.
  const CString driver = FirstAdapterDriver();
  if (!driver.empty()) {
    // A null or empty layer name shows as the "unknown" text, so the brackets are not left empty.
    const char* layer = GetAspiDllName();
    rows.push_back({LoadResString(kIdsScsiInterface),
                    driver + " (" + (layer && *layer ? CString(layer) : LoadResString(kIdsUnknown)) + ")"});
  }
  // Only a helper library the program really loaded: none where the session manager is built in.
  if (SessionManagerNameSource()) {
    const CString helper = SessionManagerNameSource()();
    if (!helper.empty()) rows.push_back({"DXL Helper", helper});
  }
  return rows;
}
