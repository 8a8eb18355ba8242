#include "ShotHome.h"

#include "SettingsStore.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace shots {
namespace {

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  return bool(file.flush());
}

// A mount namespace of the process's own: directly where the process may mount, else inside a user
// namespace that maps the user onto itself.
bool OwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return WriteFile("/proc/self/setgroups", "deny") &&
         WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// The folder `top` replaced, in the process's own mount namespace, by a file system in memory holding the
// machine's own entries (bound back from the machine's folder, which a descriptor still reaches) and a new
// empty folder `made` (its name below top). False, with nothing changed outside the process, when it cannot.
bool PrivateFolder(const std::string& top, const std::string& made) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (auto it = fs::directory_iterator(top, error); !error && it != fs::directory_iterator(); it.increment(error))
    entries.push_back(*it);
  if (error) return false;
  for (const fs::directory_entry& entry : entries)
    if (entry.path().filename() == made) return false;  // the machine's own: never write into it
  static const bool ownNamespace =
      OwnMountNamespace() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!ownNamespace) return false;
  // Opened in the new namespace: a bind mount takes its source only from there.
  const int machineFolder = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (machineFolder < 0) return false;
  const std::string through = "/proc/self/fd/" + std::to_string(machineFolder) + "/";
  bool ok = ::mount("tmpfs", top.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
  for (const fs::directory_entry& entry : entries) {
    if (!ok) break;
    const std::string name = entry.path().filename().string(), target = top + "/" + name;
    if (entry.is_symlink(error)) {
      ok = ::symlink(fs::read_symlink(entry.path(), error).c_str(), target.c_str()) == 0;
      continue;
    }
    if (entry.is_directory(error))
      ok = ::mkdir(target.c_str(), 0755) == 0;
    else
      ok = WriteFile(target.c_str(), "");
    ok = ok && ::mount((through + name).c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
  }
  ::close(machineFolder);
  ok = ok && ::mkdir((top + "/" + made).c_str(), 0700) == 0;
  if (!ok) ::umount2(top.c_str(), MNT_DETACH);  // the machine's folder as it was, whatever was bound back
  return ok;
}

}  // namespace

std::string MakeShotHome(const std::string& fallback) {
  ::setenv("TZ", "UTC", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::tzset();
  std::string home = "/home/robin";
  if (!PrivateFolder("/home", "robin")) {
    std::error_code error;
    std::filesystem::create_directories(fallback, error);
    home = std::filesystem::absolute(fallback).lexically_normal().string();
    std::fprintf(stderr, "no mount namespace here: the home is %s\n", home.c_str());
  }
  ::setenv("HOME", home.c_str(), 1);
  return home;
}

std::string MakeMediaFolder(const std::string& fallback) {
  if (PrivateFolder("/media", "cdrom")) return "/media/cdrom";
  std::error_code error;
  std::filesystem::create_directories(fallback, error);
  const std::string folder = std::filesystem::absolute(fallback).lexically_normal().string();
  std::fprintf(stderr, "no mount namespace here: the drive is mounted at %s\n", folder.c_str());
  return folder;
}

void UseScratchSettings(const std::string& scratch) {
  std::error_code error;
  for (const char* sub : {"/settings", "/data", "/runtime"}) std::filesystem::create_directories(scratch + sub, error);
  std::filesystem::permissions(scratch + "/runtime", std::filesystem::perms::owner_all, error);
  ::setenv("XDG_CONFIG_HOME", (scratch + "/settings").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (scratch + "/settings").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
}

void StampFixedTime(const std::string& path) {
  namespace fs = std::filesystem;
  // 1 December 2026, 10:00 UTC.
  const struct timespec when[2] = {{1796119200, 0}, {1796119200, 0}};
  std::error_code error;
  if (fs::is_directory(path, error))
    for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
      ::utimensat(AT_FDCWD, it->path().c_str(), when, AT_SYMLINK_NOFOLLOW);
  ::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW);
}

}  // namespace shots
