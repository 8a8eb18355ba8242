#include "AutorunTempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TempFiles.h"

CString NewAutorunTempFile() {
  CString name;
  if (!RegisterTempFile(GetTempPath().c_str(), "ARI", 0, name, 0)) return CString();
  return name;
}

bool ReplaceAutorunFile(const char* path, const CString& text) {
  const std::string fresh = std::string(path) + ".new";
  const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  RecordTempFile(fresh.c_str(), 0);
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    std::remove(fresh.c_str());
    ForgetTempFile(fresh.c_str());
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  ok = ok && std::rename(fresh.c_str(), path) == 0;
  if (!ok) std::remove(fresh.c_str());
  ForgetTempFile(fresh.c_str());
  return ok;
}
