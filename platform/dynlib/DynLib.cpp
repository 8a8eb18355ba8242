#include "dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>

#include "LibraryCheck.h"
#include "proc.h"

namespace dynlib {

namespace {

// dlerror's text is per thread but dlopen itself is not reentrant everywhere; one lock keeps the text
// with its call, and the probes with the list of libraries they passed.
std::mutex& LoaderLock() {
  static std::mutex lock;
  return lock;
}

// A library file as it is now: a library changed in place (same name, same size) is another one.
using FileIdentity = std::tuple<dev_t, ino_t, off_t, long, long, long, long>;

bool IdentityOf(const std::string& path, FileIdentity& identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  identity = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
              st.st_ctim.tv_nsec};
  return true;
}

// The libraries that loaded in this run (held under LoaderLock).
std::set<FileIdentity>& LoadedLibraries() {
  static std::set<FileIdentity> loaded;
  return loaded;
}

std::string& ProbeProgramOverride() {
  static std::string path;
  return path;
}

// Loads the library once in the probe program; true when it loaded, else false with the reason.
bool ProbeInOwnProcess(const std::string& path, std::string& reason) {
  const std::string probe = ProbeProgram();
  if (probe.empty() || ::access(probe.c_str(), X_OK) != 0) return true;  // no probe installed: loaded as before
  std::string out;
  const int code = proc::RunProgramOutput({probe, path}, out, 4096);
  if (code == 0) return true;
  if (code == 1 && !out.empty()) {
    reason = out;
  } else {
    reason = "damaged library: the dynamic loader fails on it";
  }
  return false;
}

}  // namespace

std::string ProbeProgram() {
  if (!ProbeProgramOverride().empty()) return ProbeProgramOverride();
  const std::string folder = proc::ProgramFolder();
  return folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/") + kProbeProgramName;
}

void SetProbeProgram(const std::string& path) { ProbeProgramOverride() = path; }

void ReportSkippedLibrary(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "%s: library %s skipped: %s\n", program_invocation_short_name, path.c_str(), reason.c_str());
}

Handle Load(const std::string& absolutePath, std::string* error) {
  auto fail = [&](std::string text) -> Handle {
    // The loader's texts begin with the library's path, which every message names already.
    const std::string named = absolutePath + ": ";
    if (text.compare(0, named.size(), named) == 0) text.erase(0, named.size());
    if (error) *error = text;
    // A library that is there but cannot be loaded is named in the log, whoever asked for it.
    if (::access(absolutePath.c_str(), F_OK) == 0) ReportSkippedLibrary(absolutePath, text);
    return nullptr;
  };
  if (absolutePath.empty() || absolutePath.front() != '/') {
    if (error) *error = "not an absolute path";
    return nullptr;
  }
  std::string reason;
  if (!CheckLibraryFile(absolutePath, &reason)) return fail(reason);
  std::lock_guard<std::mutex> guard(LoaderLock());
  // A library this run has not loaded yet is loaded first in a process of its own: damage the checks above
  // cannot see (a dynamic section overwritten, say) ends that process, not this one.
  FileIdentity identity{};
  const bool known = IdentityOf(absolutePath, identity) && LoadedLibraries().count(identity) != 0;
  if (!known && !ProbeInOwnProcess(absolutePath, reason)) return fail(reason);
  ::dlerror();
  Handle handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = ::dlerror();
    return fail(text ? text : "cannot load the library");
  }
  if (IdentityOf(absolutePath, identity)) LoadedLibraries().insert(identity);
  return handle;
}

void* Symbol(Handle library, const char* name) {
  if (!library || !name) return nullptr;
  return ::dlsym(library, name);
}

void Free(Handle library) {
  if (library) ::dlclose(library);
}

}  // namespace dynlib
