#include "dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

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
  struct stat st;
  if (::stat(absolutePath.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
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
