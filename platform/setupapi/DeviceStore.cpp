#include "DeviceStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "OutputFile.h"
#include "PrivateFolder.h"
#include "proc.h"

namespace setupapi {

namespace {

constexpr size_t kMaxStoreBytes = 4 * 1024 * 1024;
constexpr const char* kHeader = "# Tessaro device store";

// The user's folder the store goes below: the parent of the folder named for it, else the state folder.
std::string StoreBase() {
  const char* own = std::getenv("TESSARO_DEVICE_STORE");
  if (own && *own == '/') {
    std::string folder = own;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    return slash == 0 ? "/" : folder.substr(0, slash);
  }
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return state;
  const std::string home = proc::HomeFolder();
  return home.empty() ? std::string() : home + "/.local/state";
}

// The store's folders are the user's own: made private, refused when a link, another user's or open to writers.
bool MakeFolders(const std::string& path) { return privdir::MakeOwnFolder(StoreBase(), path); }

bool ValidId(const std::string& id) { return !id.empty() && IsStorableText(id); }

bool StorableDevice(const Device& d) {
  if (!ValidId(d.instanceId) || !IsStorableText(d.className) || !IsStorableText(d.classGuid) ||
      !IsStorableText(d.driver))
    return false;
  return std::all_of(d.hardwareIds.begin(), d.hardwareIds.end(), ValidId);
}

int g_lockDepth = 0;
int g_lockFd = -1;

// Writes a whole file under a temporary name and renames it over the old one.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  fileplace::OutputFile output(path, 0600);
  if (!output.Begin()) return false;
  const int fd = output.Descriptor();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  return done == bytes.size() && output.Commit();
}

// The stored copy ("oemN.inf") whose contents are text, if there is one.
bool FindStoredDriver(const std::string& folder, const std::string& text, std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (candidate.size() < 8 || candidate.rfind("oem", 0) != 0 || candidate.substr(candidate.size() - 4) != ".inf")
      continue;
    const int fd = ::open((folder + "/" + candidate).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == text.size()) {
      bytes.resize(text.size());
      size_t done = 0;
      for (ssize_t n; done < bytes.size() && (n = ::read(fd, bytes.data() + done, bytes.size() - done)) > 0;)
        done += size_t(n);
      bytes.resize(done);
    }
    ::close(fd);
    if (bytes.size() == text.size() && bytes == text && !text.empty()) {
      name = candidate;
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

bool IsStorableText(const std::string& text) {
  if (text.size() > kMaxIdLength) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

DeviceStoreLock::DeviceStoreLock() {
  if (g_lockDepth++ > 0) return;
  const std::string folder = StoreFolder();
  if (folder.empty() || !MakeFolders(folder)) return;  // the store's own calls report the folder
  g_lockFd = ::open((folder + "/devices.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (g_lockFd < 0) return;
  while (::flock(g_lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

DeviceStoreLock::~DeviceStoreLock() {
  if (--g_lockDepth > 0 || g_lockFd < 0) return;
  ::close(g_lockFd);  // releases the lock
  g_lockFd = -1;
}

std::string StoreFolder() {
  const char* own = std::getenv("TESSARO_DEVICE_STORE");
  if (own && *own == '/') return own;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return std::string(state) + "/varnu/devices";
  const std::string home = proc::HomeFolder();
  return home.empty() ? std::string() : home + "/.local/state/varnu/devices";
}

DWORD ReadDeviceStore(std::vector<Device>& devices) {
  devices.clear();
  const std::string folder = StoreFolder();
  if (folder.empty()) return kAccessDenied;
  int fd = ::open((folder + "/devices.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? kOk : kFileCorrupt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxStoreBytes) {
    ::close(fd);
    return kFileCorrupt;
  }
  ::flock(fd, LOCK_SH);
  std::string text(size_t(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  text.resize(done);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || devices.size() >= kMaxDevices) return kFileCorrupt;
      Device device;
      device.instanceId = line.substr(1, line.size() - 2);
      if (!ValidId(device.instanceId)) return kFileCorrupt;
      devices.push_back(device);
      continue;
    }
    size_t eq = line.find('=');
    if (devices.empty() || eq == std::string::npos) return kFileCorrupt;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    Device& device = devices.back();
    if (key == "HardwareID") {
      if (!ValidId(value) || device.hardwareIds.size() >= kMaxHardwareIds) return kFileCorrupt;
      device.hardwareIds.push_back(value);
    } else if (key == "Class") {
      device.className = value;
    } else if (key == "ClassGUID") {
      device.classGuid = value;
    } else if (key == "Present") {
      device.present = value != "0";
    } else if (key == "Driver") {
      // A stored driver name is a plain file name inside drivers/.
      if (value.find('/') != std::string::npos || value == "." || value == "..") return kFileCorrupt;
      device.driver = value;
    } else {
      return kFileCorrupt;
    }
  }
  return kOk;
}

DWORD WriteDeviceStore(const std::vector<Device>& devices) {
  if (!std::all_of(devices.begin(), devices.end(), StorableDevice)) return kInvalidData;
  const std::string folder = StoreFolder();
  if (folder.empty() || !MakeFolders(folder)) return kWriteFault;
  std::string text = std::string(kHeader) + "\n";
  for (const Device& d : devices) {
    text += "[" + d.instanceId + "]\n";
    text += "Class=" + d.className + "\nClassGUID=" + d.classGuid + "\n";
    text += std::string("Present=") + (d.present ? "1" : "0") + "\n";
    if (!d.driver.empty()) text += "Driver=" + d.driver + "\n";
    for (const std::string& id : d.hardwareIds) text += "HardwareID=" + id + "\n";
  }
  return WriteWhole(folder + "/devices.txt", text) ? kOk : kWriteFault;
}

DWORD StoreDriverFile(const std::string& infText, std::string& storedName, bool& created) {
  created = false;
  const std::string folder = StoreFolder() + "/drivers";
  if (StoreFolder().empty() || !MakeFolders(folder)) return kWriteFault;
  // An INF already stored with the same contents is used again: one copy per INF.
  if (FindStoredDriver(folder, infText, storedName)) return kOk;
  for (int n = 0; n < 10000; ++n) {
    const std::string name = "oem" + std::to_string(n) + ".inf";
    const std::string path = folder + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return kWriteFault;
    }
    ::close(fd);
    if (!WriteWhole(path, infText)) {
      ::unlink(path.c_str());
      return kWriteFault;
    }
    storedName = name;
    created = true;
    return kOk;
  }
  return kWriteFault;
}

void RemoveUnusedDriverFiles(const std::vector<Device>& devices, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
    const bool used =
        std::any_of(devices.begin(), devices.end(), [&](const Device& d) { return d.driver == name; });
    if (!used) ::unlink((StoreFolder() + "/drivers/" + name).c_str());
  }
}

}  // namespace setupapi
