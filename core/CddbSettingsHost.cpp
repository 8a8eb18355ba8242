#include "CddbSettingsHost.h"

#include "dynlib.h"
#include "proc.h"

namespace {
typedef int32_t (*CddbSettingsEntry)(void* parent, int32_t unused);
}

bool OpenCddbSettings(void* parentWidget, const std::string& folder) {
  const std::string path = (folder.empty() ? proc::ProgramFolder() : folder) + "/" + kCddbLibraryName;
  dynlib::Handle library = dynlib::Load(path);
  if (!library) return false;
  auto entry = reinterpret_cast<CddbSettingsEntry>(dynlib::Symbol(library, "CDDB_Settings"));
  if (entry) entry(parentWidget, 0);  // its result is not used
  dynlib::Free(library);
  return entry != nullptr;
}
