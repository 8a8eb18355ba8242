// The component list of the Info sheet and of the diagnostic report: the program's own files, its
// plug-ins and layer libraries, the run-time libraries it uses, and the files the user names under
// "Software\Varnu\Tessaro\Report" ("EX000", "EX001", … up to the first gap). Each file found gives a
// record of its lower-case name, its version, its date and its description, sorted by name without
// regard to case.
#pragma once

#include <vector>

#include "wintypes.h"

// Where a search row looks: 0 the subfolder is a whole folder path; 1 the program's folder; 2 the
// system's library folder ("%WINDIR%"); 3 the folder of the run-time libraries ("%WINSYSDIR%").
struct ComponentSearchRow {
  BYTE location = 0;
  CString subfolder;
  CString mask;
};

struct ComponentRecord {
  CString name;
  CString version;
  CString date;
  CString description;
};

inline constexpr const char* kReportKey = "Software\\Varnu\\Tessaro\\Report";

// A report entry as a search row: "%WINSYSDIR%\…", "%TESSARODIR%\…" and "%WINDIR%\…" (any case, either
// separator) name a file below those folders; any other value is a path of its own.
ComponentSearchRow ReportEntryRow(const CString& value);
// The base folder of a location (ending with the separator); empty when there is none.
CString ComponentBaseFolder(BYTE location);
// One row per SCSI adapter driver, for adapter identifiers as the device layer names them (the kernel's
// driver names; consecutive equal names give one row): the driver's module file as the kernel's module list
// (<modulesFolder>/modules.dep) names it, "-" and "_" counting alike. A driver built into the kernel has no
// file and gives no row.
std::vector<ComponentSearchRow> AdapterDriverRows(const std::vector<CString>& identifiers,
                                                  const CString& modulesFolder);
// The rows searched: the built-in rows, the adapters' drivers of the running kernel, then the user's report
// entries.
std::vector<ComponentSearchRow> ComponentSearchRows();
// The records of every file the rows find.
std::vector<ComponentRecord> CollectComponentFiles(const std::vector<ComponentSearchRow>& rows);
std::vector<ComponentRecord> CollectComponentFiles();
