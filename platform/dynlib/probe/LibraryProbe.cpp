// libprobe LIBRARY: loads the library as the program would (every symbol at once, nothing made visible)
// and ends. Exit 0 when it loaded; 1 with the loader's reason on standard output when it did not. A library
// whose damage ends the dynamic loader ends this process instead of the program that asked.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] != '/') {
    std::fputs("usage: libprobe /absolute/path/of/library\n", stderr);
    return 2;
  }
  if (!::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
    const char* reason = ::dlerror();
    std::fputs(reason ? reason : "cannot load the library", stdout);
    std::fflush(stdout);
    _exit(1);
  }
  // The library's own exit work is none of the probe's business.
  std::fflush(stdout);
  _exit(0);
}
