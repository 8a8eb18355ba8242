/*
 * Both functions build the path through one helper, so the presence test and the load look at the
 * same file; the handle lives only for the length of one call.
 */
#include "CddbSettingsHost.h"

#include <sys/stat.h>

#include "dynlib.h"
#include "proc.h"

namespace {
typedef int32_t (*CddbSettingsEntry)(void* parent, int32_t unused);
}

namespace {
std::string LibraryPath(const std::string& folder) {
  return (folder.empty() ? proc::ProgramFolder() : folder) + "/" + kCddbLibraryName;
}
}  // namespace

bool CddbLibraryPresent(const std::string& folder) {
  struct stat info {};
  return ::stat(LibraryPath(folder).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool OpenCddbSettings(void* parentWidget, const std::string& folder) {
  dynlib::Handle library = dynlib::Load(LibraryPath(folder));
  if (!library) return false;
  auto entry = reinterpret_cast<CddbSettingsEntry>(dynlib::Symbol(library, "CDDB_Settings"));
  if (entry) entry(parentWidget, 0);  // its result is not used
  // The entry's address is stale after this, so the result only tests it for null.
  dynlib::Free(library);
  return entry != nullptr;
}
