/*
 * Keeps a process-wide table of version records, one per module name, and looks modules up in it
 * by file name. Lookup falls back to the record inside the file itself. Registering and searching
 * both hold the same mutex.
 */
#include <mutex>

#include "sysinfo.h"

namespace osinfo {
namespace {

// A function-local static is built on first use, so registration works during static
// initialisation, whatever the order of the source files.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<VersionRecord>& Records() {
  static std::vector<VersionRecord> records;
  return records;
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool RegisterVersionRecord(const VersionRecord& record) {
  std::lock_guard<std::mutex> guard(Lock());
  for (auto& r : Records()) {
    // Registering a module again replaces its record, which keeps names unique.
    if (r.module == record.module) {
      r = record;
      return true;
    }
  }
  Records().push_back(record);
  return true;
}

VersionRecord ProductVersionRecord(const std::string& module, const std::string& description) {
  VersionRecord record;
  record.module = module;
  record.fileVersion[0] = TESSARO_VERSION_MAJOR;
  record.fileVersion[1] = TESSARO_VERSION_MINOR;
  record.fileVersion[2] = TESSARO_VERSION_PATCH;
  record.fileVersion[3] = 0;
#ifdef TESSARO_PRERELEASE
  record.prerelease = true;
#endif
  record.fileDescription = description;
  record.legalCopyright = TESSARO_COPYRIGHT;
  return record;
}

bool FindVersionRecord(const std::string& file, VersionRecord& out) {
  std::string name = FileNameOf(file);
  if (name.empty()) return false;
  {
    std::lock_guard<std::mutex> guard(Lock());
    for (const auto& r : Records()) {
      if (r.module == name) {
        out = r;
        return true;
      }
    }
  }
  // Reached with the mutex released, so file reading does not hold up others. A bare name has no
  // folder part and is not opened.
  return name != file && ReadFileVersionRecord(file, out);
}

}  // namespace osinfo
