#include "RunFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

std::string UseRunFolder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  char* absolute = ::realpath(folder.c_str(), nullptr);
  if (!absolute) return std::string();
  const std::string path = absolute;
  std::free(absolute);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR", "TMPDIR"})
    ::setenv(name, path.c_str(), 1);
  return path;
}

ScopedRunFolder::ScopedRunFolder(const char* tool) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/" + tool + "-XXXXXX";
  if (::mkdtemp(pattern.data())) path_ = UseRunFolder(pattern);
}

ScopedRunFolder::~ScopedRunFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}
