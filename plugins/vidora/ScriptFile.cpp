#include "ScriptFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>

namespace vidora {

namespace {

class PrivateScript {
 public:
  ~PrivateScript() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  bool Create(const std::string& workFolder, std::string& error) {
    std::string pattern = workFolder + (workFolder.empty() || workFolder.back() == '/' ? "" : "/") + "kq7_XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      error = pattern + ": " + std::strerror(errno);
      return false;
    }
    folder_ = pattern;
    const std::string path = folder_ + "/kq7_Scr.tmp";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    path_ = path;
    return true;
  }
  bool Write(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
  bool ReadBack(std::string& text) {
    text.clear();
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      text.append(buffer, size_t(n));
    }
  }
  const std::string& Path() const { return path_; }

 private:
  std::string folder_, path_;
  int fd_ = -1;
};

}  // namespace

bool WriteScriptFile(const std::string& workFolder, const std::string& script, std::string& readBack,
                     std::string& error) {
  PrivateScript file;
  if (!file.Create(workFolder, error)) return false;
  if (!file.Write(script) || !file.ReadBack(readBack)) {
    error = file.Path() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace vidora
