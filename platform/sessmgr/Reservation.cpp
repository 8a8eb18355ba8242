// Reserving a drive for this process: an exclusive lock on a per-device file below the user's runtime
// folder, holding the holder's process id and owner text.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "PrivateFolder.h"
#include "sessmgr.h"

namespace sessmgr {

namespace {

constexpr size_t kOwnerBytes = 80;
// Guards g_heldFiles, which has an entry exactly while this process holds that address's lock.
// Reserve keeps it locked through LockPath, so a first drive scan may run under it.
std::mutex g_reservationMutex;
std::map<DWORD, int> g_heldFiles;  // address -> locked file

// The user's private folder of lock files; empty when none can be made (nothing is reserved then).
std::string LockFolder() { return privdir::SessionFolder("tessaro-devices", "tessaro-devices", "tessaro-devices"); }

std::string LockPath(DWORD address) {
  std::string name;
  // The address packs host, target and lun: host 1, target 4, lun 0 is 0x10400. If that drive is
  // /dev/sr0 the file is _dev_sr0.lock; an address with no listed drive uses its decimal number,
  // address-66560.
  for (const Drive& d : Drives())
    if ((DWORD(d.host) << 16 | DWORD(d.target) << 8 | d.lun) == address) name = d.device;
  if (name.empty()) name = "address-" + std::to_string(address);
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  const std::string folder = LockFolder();
  return folder.empty() ? std::string() : folder + "/" + name + ".lock";
}

// 0 reserved; 1 held by holderPid with holderText.
LONG Reserve(DWORD address, const char* owner, pid_t& holderPid, std::string& holderText) {
  std::lock_guard<std::mutex> lock(g_reservationMutex);
  // Reservations are not counted: a repeated one succeeds at once, and a single release ends them
  // all.
  if (g_heldFiles.count(address)) {
    holderPid = getpid();
    return 0;
  }
  const std::string path = LockPath(address);
  if (path.empty()) return -2;
  // Opened without O_TRUNC, since the file may hold another process's record and the lock is not
  // yet ours. O_CLOEXEC keeps a program started from here from inheriting the descriptor and
  // holding the lock on.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -2;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[256] = {};
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    // A record "4711\nBurner\n" gives pid 4711 and text "Burner". An empty file, as between the
    // holder's lock and its write, gives pid 0 and no text.
    std::string content(text, got > 0 ? size_t(got) : 0);
    size_t line = content.find('\n');
    holderPid = pid_t(std::atoi(content.c_str()));
    holderText = line == std::string::npos ? std::string() : content.substr(line + 1);
    if (!holderText.empty() && holderText.back() == '\n') holderText.pop_back();
    return 1;
  }
  std::string record = std::to_string(getpid()) + "\n" + std::string(owner ? owner : "") + "\n";
  // The old record is cut first so that no tail of a longer one remains. If writing fails, closing
  // the file gives the lock up again.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, record.data(), record.size(), 0) != ssize_t(record.size())) {
    close(fd);
    return -2;
  }
  g_heldFiles[address] = fd;
  holderPid = getpid();
  return 0;
}

// Fills all 80 bytes of out: at most 79 of text, the rest zeros.
void CopyOwner(char* out, const std::string& text) {
  std::strncpy(out, text.c_str(), kOwnerBytes - 1);
  out[kOwnerBytes - 1] = 0;
}

}  // namespace

}  // namespace sessmgr

using namespace sessmgr;

extern "C" DWORD DXL4VSDDisableAutoRunPlay() { return 0; }
extern "C" DWORD DXL4VSDEnableAutoRunPlay() { return 0; }

// owner is read as the text to record and, on result 1, overwritten with the holder's text, so it
// needs room for 80 bytes. A null owner records an empty text.
extern "C" LONG DXL4VSDReserveDevice(DWORD address, char* owner) {
  pid_t holder = 0;
  std::string text;
  char own[kOwnerBytes] = {};
  if (owner) CopyOwner(own, owner);
  LONG result = Reserve(address, own, holder, text);
  if (result == 1 && owner) CopyOwner(owner, text);
  return result;
}

extern "C" LONG DXL4VSDReleaseDevice(DWORD address) {
  std::lock_guard<std::mutex> lock(g_reservationMutex);
  auto it = g_heldFiles.find(address);
  if (it == g_heldFiles.end()) return 0;
  // Emptied while the lock is still held; after the close another process could already have
  // written its own record. The file itself stays for the next reservation.
  [[maybe_unused]] int cleared = ftruncate(it->second, 0);
  close(it->second);  // closing the file ends the lock
  g_heldFiles.erase(it);
  return 0;
}

// The record holds the address in bytes 0 to 3, replaced by the holder's pid, and the owner text
// from byte 8, so it needs 88 bytes. A drive held elsewhere also returns 0: the caller tells by
// the pid, and the text is then the holder's.
extern "C" LONG DXL4VSDReserveDeviceEx(BYTE* record) {
  if (!record) return -2;
  DWORD address = 0;
  std::memcpy(&address, record, 4);
  char own[kOwnerBytes] = {};
  // Copies 79 bytes, so the zeroed last byte always ends the text.
  std::memcpy(own, record + 8, kOwnerBytes - 1);
  pid_t holder = 0;
  std::string text;
  LONG result = Reserve(address, own, holder, text);
  if (result < 0) return result;
  DWORD pid = DWORD(holder);
  std::memcpy(record, &pid, 4);
  if (result == 1) CopyOwner(reinterpret_cast<char*>(record + 8), text);
  return 0;
}

namespace sessmgr {

void* ResolveEntry(const std::string& name) {
  struct Entry {
    const char* name;
    void* entry;
  };
  static const Entry kEntries[] = {
      {"_DXL4VSDDisableAutoRunPlay@0", reinterpret_cast<void*>(&DXL4VSDDisableAutoRunPlay)},
      {"_DXL4VSDEnableAutoRunPlay@0", reinterpret_cast<void*>(&DXL4VSDEnableAutoRunPlay)},
      {"_DXL4VSDReserveDevice@8", reinterpret_cast<void*>(&DXL4VSDReserveDevice)},
      {"_DXL4VSDReleaseDevice@4", reinterpret_cast<void*>(&DXL4VSDReleaseDevice)},
      {"SessMgrGetSCSIIdForDriveLetter", reinterpret_cast<void*>(&SessMgrGetSCSIIdForDriveLetter)},
      {"SessMgrGetDriveLetterFromSCSIId", reinterpret_cast<void*>(&SessMgrGetDriveLetterFromSCSIId)},
      {"SessMgrGetDeviceInfo", reinterpret_cast<void*>(&SessMgrGetDeviceInfo)},
      {"_DXL4VSDReserveDeviceEx@4", reinterpret_cast<void*>(&DXL4VSDReserveDeviceEx)},
      {"SessMgrGetDeviceCnt", reinterpret_cast<void*>(&SessMgrGetDeviceCnt)},
  };
  // Names must match exactly, including the leading underscore and the @ suffix; an unknown name
  // gives null. The caller has to cast the pointer back to the function's real type.
  for (const Entry& e : kEntries)
    if (name == e.name) return e.entry;
  return nullptr;
}

const char* LibraryName() { return ""; }  // part of the program: no library file of its own

}  // namespace sessmgr
