#include "WorkFolder.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vidora {

namespace {

// A private folder: the chosen folder, the name it is reached by, its real name (both with their trailing
// separator) and, for one of the plug-in's own, its descriptor.
struct Folder {
  std::string chosen, name, real;
  int fd = -1;
};

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class Folders {
 public:
  ~Folders() {
    for (Folder& f : folders_)
      if (f.fd >= 0) Drop(f);
  }
  std::string For(const std::string& chosenFolder) {
    const std::string chosen = WithoutTrailingSeparators(chosenFolder);
    if (chosen.empty()) return {};
    std::lock_guard<std::mutex> guard(lock_);
    for (const Folder& f : folders_)
      if (f.chosen == chosen || f.name == chosen + "/" || f.real == chosen + "/") return f.name;
    Folder f;
    f.chosen = chosen;
    if (!FromHost(f) && !MakeOwn(f)) return {};
    folders_.push_back(f);
    return f.name;
  }
  std::string Shown(std::string text) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Folder& f : folders_)
      for (size_t at = text.find(f.name); f.name != f.real && at != std::string::npos;
           at = text.find(f.name, at + f.real.size()))
        text.replace(at, f.name.size(), f.real);
    return text;
  }
  std::string Opened(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Folder& f : folders_)
      if (name.compare(0, f.real.size(), f.real) == 0) return f.name + name.substr(f.real.size());
    return name;
  }

 private:
  // The program's own folder, when the plug-in runs in the program.
  static bool FromHost(Folder& f) {
    using HostFolder = int (*)(const char*, char*, unsigned, char*, unsigned);
    const auto host = reinterpret_cast<HostFolder>(dlsym(RTLD_DEFAULT, "Q9_HostPrivateTempFolder"));
    char name[4096], real[4096];
    if (!host || !host(f.chosen.c_str(), name, sizeof name, real, sizeof real)) return false;
    f.name = name;
    f.real = real;
    return true;
  }
  static bool MakeOwn(Folder& f) {
    std::string pattern = (f.chosen == "/" ? std::string() : f.chosen) + "/vidora-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    f.real = pattern + "/";
    f.fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
      if (f.fd >= 0) ::close(f.fd);  // someone put a folder of theirs at the name made: nothing goes there
      return false;
    }
    // Through the descriptor where the system offers it, else by the name made.
    const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(f.fd) + "/";
    f.name = ::access(viaDescriptor.c_str(), W_OK | X_OK) == 0 ? viaDescriptor : f.real;
    return true;
  }
  // Empties one of the plug-in's own folders through its descriptor and removes it while its name still
  // leads to it.
  static void Drop(Folder& f) {
    if (DIR* dir = ::fdopendir(::dup(f.fd))) {
      std::vector<std::string> names;
      while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      ::closedir(dir);
      for (const std::string& name : names) ::unlinkat(f.fd, name.c_str(), 0);
    }
    struct stat own {}, named {};
    const std::string real = WithoutTrailingSeparators(f.real);
    if (::fstat(f.fd, &own) == 0 && ::lstat(real.c_str(), &named) == 0 && own.st_dev == named.st_dev &&
        own.st_ino == named.st_ino)
      ::rmdir(real.c_str());
    ::close(f.fd);
    f.fd = -1;
  }

  std::mutex lock_;
  std::vector<Folder> folders_;
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

}  // namespace

std::string PrivateWorkFolder(const std::string& chosen) { return TheFolders().For(chosen); }

std::string ShownWorkNames(const std::string& text) { return TheFolders().Shown(text); }

std::string OpenedWorkName(const std::string& name) { return TheFolders().Opened(name); }

}  // namespace vidora
