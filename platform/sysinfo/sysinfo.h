// What the system tells about itself and about our own modules: the version record compiled into each
// deliverable, the kernel's name and release (uname), the distribution's identity (/etc/os-release),
// the amount of physical memory and the processors this process may run on.
#pragma once

#include <string>
#include <vector>

namespace osinfo {

// The version record of one of our modules, compiled into it.
struct VersionRecord {
  std::string module;       // file name of the module, e.g. "tessaro"
  unsigned fileVersion[4];  // most significant first: 5.0.4.850
  bool prerelease = false;
  std::string legalCopyright;
  std::string fileDescription;
};

// Registers the record of a module (called by the module at static initialisation; returns true).
bool RegisterVersionRecord(const VersionRecord& record);
// The record of a module by its path or file name (compared by file name) among the registered ones, else
// the one compiled into the file a path names; false when there is none.
bool FindVersionRecord(const std::string& file, VersionRecord& out);

// The record compiled into a module file's ".tessaro.version" section (tessaro_version_record in the
// build), read from the file without loading it; false for a file without one (or not a 64-bit ELF file).
bool ReadFileVersionRecord(const std::string& path, VersionRecord& out);

// The record of one of our modules with the product's version (compiled in), pre-release in debug builds.
VersionRecord ProductVersionRecord(const std::string& module, const std::string& description);

struct KernelInfo {
  std::string sysname;  // "Linux"
  std::string release;  // "6.1.0-13-amd64"
  std::string version;
  std::string machine;  // "x86_64"
};
bool GetKernelInfo(KernelInfo& out);

// The fields of an os-release file that we use.
struct OsRelease {
  std::string id;          // ID
  std::string name;        // NAME
  std::string versionId;   // VERSION_ID
  std::string version;     // VERSION
  std::string prettyName;  // PRETTY_NAME
};
// Parses os-release text: KEY=value lines, values optionally in double or single quotes with the shell
// escapes \" \\ \$ \` inside double quotes; comments and malformed lines are skipped. False when no
// field was found.
bool ParseOsRelease(const std::string& text, OsRelease& out);
// /etc/os-release, else /usr/lib/os-release (files of at most 64 KiB).
bool ReadOsRelease(OsRelease& out);

// Physical memory in bytes (0 when unknown).
unsigned long long PhysicalMemory();

// The processors this process may run on, ascending (empty when unknown).
std::vector<int> AllowedProcessors();
// Binds the process (every thread) to one processor. False when the system refuses.
bool BindProcessToProcessor(int cpu);

}  // namespace osinfo
