// The plug-in manager: scans the program's plug-in folder for project-type libraries ("*.Q9L"), keeps
// host-owned copies of their type records in the type list (between the built-in data-disc types and
// "CDIMG"/"RAW"), and builds the New Project list with its History entries and the project MRU order.
#pragma once

#include <functional>
#include <memory>

#include "ZebRecords.h"
#include "wintypes.h"

// String table ids.
enum : UINT {
  IDS_CUSTOM_PROJECT = 924,
  IDS_CUSTOM_PROJECT_DESCRIPTION = 1098,
  IDS_PLUGINS_SKIPPED = 6070060,
  IDS_PLUGIN_SKIPPED_LINE = 6070061,
  IDS_PLUGIN_NOT_COMPATIBLE = 6070062,
  IDS_PLUGIN_NO_TYPES = 6070063,
};

inline constexpr const char* kPluginPattern = "*.Q9L";
inline constexpr const char* kHistorySection = "History";
inline constexpr const char* kProjectMruSection = "Project MRU";

// The folder plug-ins are loaded from (absolute, ending with the separator): the program's folder
// unless set otherwise (tests).
CString GetPluginFolder();
void SetPluginFolder(const CString& folder);
// Absolute path of a type record's library file: a bare name is taken from the plug-in folder.
CString PluginLibraryPath(const char* libraryFile);

class CPlugMgr {
 public:
  // Takes the head of the built-in chain and scans the plug-in folder.
  explicit CPlugMgr(ZEB_PLUGINFO* head);
  // Takes the plug-in types out of the type list and frees them.
  ~CPlugMgr();
  CPlugMgr(const CPlugMgr&) = delete;
  CPlugMgr& operator=(const CPlugMgr&) = delete;

  // Probes every "*.Q9L" of the plug-in folder and puts the types found before "CDIMG".
  void Scan();
  ZEB_PLUGINFO* PluginTypes() const { return m_pPluginTypes; }

 private:
  [[maybe_unused]] ZEB_PLUGINFO* m_pHead;  // the built-in chain, as given; the scan needs only the type list
  ZEB_PLUGINFO* m_pPluginTypes = nullptr;  // host-owned chain inside the type list
};

// Loads a library (absolute path), checks its interface, hands it the host callback table and appends
// host-owned copies of its type records to *out (file name only in the library field). The library is
// freed again. FALSE when it cannot be loaded, is not a compatible plug-in or gives no records.
BOOL ProbePlugin(const char* libraryPath, ZEB_PLUGINFO** out, CString* why = nullptr);

// Names the plug-ins the scans left unloaded, with their reasons, in one box; each library once per run.
// FALSE when there was none to name.
BOOL ReportSkippedPlugins();

// The running program's plug-in manager (null before the start-up step and after shut-down).
CPlugMgr* GetPlugMgr();
// Start-up: host callback table and plug-in job maker, the plug-in scan (kRankProjectTypes), and the
// library map's shut-down (kRankDllRefMap).
void RegisterPlugMgrStep();

// out receives a host-owned copy of the enabled type with that id (its own texts); out's type code and
// category are cleared first.
void CopyProjectType(ZEB_PLUGINFO* out, const char* typeId);
// Image index in the project-type image lists.
int GetProjectTypeImage(const ZEB_PLUGINFO* record);

// Readers of disc image files for History entries (installed by the image file module).
struct HistoryImageReaders {
  std::function<BOOL(const char* path, CString& title)> title;
  // The type code in the image's "ZEBD" chunk.
  std::function<BOOL(const char* path, DWORD& typeCode)> typeCode;
};
HistoryImageReaders& GetHistoryImageReaders();

// Project MRU order (section "Project MRU", keys "%04u").
void UpdateMruOrder(ZEB_PLUGINFO* list);
void RenumberMru(ZEB_PLUGINFO* list, const ZEB_PLUGINFO* selected);
void WriteMru(ZEB_PLUGINFO* list);
