// What the Info sheet's System page lists: memory, processor, operating system and the SCSI layer.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "wintypes.h"

struct MemoryStatus {
  unsigned long long totalPhysical = 0, availablePhysical = 0;
  unsigned long long totalPage = 0, availablePage = 0;
  unsigned long long totalVirtual = 0, availableVirtual = 0;
  unsigned load = 0;  // percent of physical memory in use
};
// From /proc/meminfo text (kB values): MemTotal, MemAvailable, SwapTotal, SwapFree, CommitLimit,
// Committed_AS. False when it holds no MemTotal.
bool ParseMemInfo(const CString& text, MemoryStatus& out);
bool GetMemoryStatus(MemoryStatus& out);

// The session manager library's name (installed by the recorder module); unset or empty (the session
// manager is part of the program): the row is left out.
std::function<CString()>& SessionManagerNameSource();

// The rows of the System page in order: item text and information.
std::vector<std::pair<CString, CString>> SystemPageRows(const MemoryStatus& memory);
