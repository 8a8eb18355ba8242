#include "dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "LibraryCheck.h"

namespace dynlib {

namespace {
// dlerror's text is per thread but dlopen itself is not reentrant everywhere; one lock keeps the text
// with its call.
std::mutex& LoaderLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

Handle Load(const std::string& absolutePath, std::string* error) {
  auto fail = [&](const std::string& text) -> Handle {
    if (error) *error = text;
    return nullptr;
  };
  if (absolutePath.empty() || absolutePath.front() != '/') return fail("not an absolute path");
  std::string damage;
  if (!CheckLibraryFile(absolutePath, &damage)) {
    // A library that is there but cannot be loaded is named in the log, whoever asked for it.
    if (::access(absolutePath.c_str(), F_OK) == 0)
      std::fprintf(stderr, "%s: library %s skipped: %s\n", program_invocation_short_name, absolutePath.c_str(),
                   damage.c_str());
    return fail(damage);
  }
  std::lock_guard<std::mutex> guard(LoaderLock());
  ::dlerror();
  Handle handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = ::dlerror();
    return fail(text ? text : "cannot load the library");
  }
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
