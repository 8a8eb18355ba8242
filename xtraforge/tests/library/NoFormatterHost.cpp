// A program without the formatter that loads the CD Extra builder as a plug-in does and asks for a build.
// Usage: xtraforge_noformatter LIBRARY PROJECT IMAGE. Prints "result N" with the builder's answer.
#include <dlfcn.h>

#include <cstdio>

#include "ZebPlugin.h"
#include "xtraforge.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LIBRARY PROJECT IMAGE\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  auto setCallbacks = reinterpret_cast<decltype(&CDPSetCallbacks)>(dlsym(library, "CDPSetCallbacks"));
  auto build = reinterpret_cast<decltype(&CDPlusBuilder)>(dlsym(library, "CDPlusBuilder"));
  if (!setCallbacks || !build) {
    std::fprintf(stderr, "entries missing\n");
    return 4;
  }
  ZEB_CALLBACKS table{};
  table.dwSize = sizeof table;
  setCallbacks(&table);
  const CString project = argv[2], image = argv[3];
  std::printf("result %d\n", build(nullptr, &project, &image, nullptr, 0));
  std::fflush(stdout);
  setCallbacks(nullptr);
  dlclose(library);
  return 0;
}
