// The machine's drives for the boot source list: block devices from sysfs, labels from /dev/disk/by-label,
// file systems and mount points from the mount table.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "rawdisk.h"

namespace {

// The prefix for the paths read here. Callers add it by plain concatenation, so an empty root
// leaves "/sys/block" as it is. The value is shared by the whole process and lives until it ends.
CString& SystemRoot() {
  static CString root;
  return root;
}

// A missing or unreadable file gives an empty line. The callers rely on that: an absent
// "removable" then reads as false, and an absent "size" parses to 0, which drops the device.
CString ReadLine(const CString& path) {
  std::ifstream in(path);
  CString line;
  std::getline(in, line);
  return line;
}

bool Exists(const CString& path) { return access(path.c_str(), F_OK) == 0; }

// Undoes the octal escapes of the mount table and the \xNN escapes of udev's link names.
CString Unescape(const CString& s) {
  CString out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The bound asks for all four characters of an escape, so a truncated one at the end is copied
    // as it stands. For \x20 the two digits after the x give 32, a space; skipping 3 here and 1 in
    // the loop passes the whole escape.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += char(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') {
      out += char(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A folder that cannot be opened gives an empty list. The sort matters because readdir promises no
// order and drive letters follow list positions; it compares characters, so sda10 comes before
// sda2.
std::vector<CString> ListFolder(const CString& path) {
  std::vector<CString> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Matches only at the start of the name: sr0 and dm-1 are dropped, sda stays. Floppies (fd0) pass
// too, which is why the letter lookup has to filter them itself.
bool Listed(const CString& name) {
  static const char* const kSkipped[] = {"sr", "loop", "ram", "zram", "dm-", "md", "nbd"};
  for (const char* p : kSkipped)
    if (name.rfind(p, 0) == 0) return false;
  return true;
}

}  // namespace

void RawDiskSetSystemRoot(const CString& root) { SystemRoot() = root; }

std::vector<RawDrive> RawDiskListDrives() {
  const CString& root = SystemRoot();
  std::map<CString, std::pair<CString, CString>> mounts;  // device → (mount point, file system)
  {
    std::ifstream in(root + "/proc/self/mountinfo");
    CString line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      CString id, parent, dev, rootDir, point, word;
      fields >> id >> parent >> dev >> rootDir >> point;
      // The number of optional fields before the lone "-" varies, so they are skipped word by
      // word. In "… /media/x rw - vfat /dev/sda1 rw" this stops after the dash, and the next two
      // words are the type and the source.
      while (fields >> word && word != "-") {}
      CString type, source;
      fields >> type >> source;
      // The first mount of a device wins; later ones, such as bind mounts, are ignored. Sources
      // outside /dev/, like proc, are no drives.
      if (source.rfind("/dev/", 0) == 0 && !mounts.count(source)) mounts[source] = {Unescape(point), type};
    }
  }
  std::map<CString, CString> labels;  // device name → label
  for (const CString& link : ListFolder(root + "/dev/disk/by-label")) {
    char target[4096];
    const CString path = root + "/dev/disk/by-label/" + link;
    // readlink adds no terminator, hence the byte kept free for it. Only the link's text is used,
    // so "../../sdb" gives the key "sdb" whether or not that node exists.
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    const char* name = std::strrchr(target, '/');
    labels[name ? name + 1 : target] = Unescape(link);
  }
  std::vector<RawDrive> drives;
  const CString sysBlock = root + "/sys/block";
  for (const CString& disk : ListFolder(sysBlock)) {
    if (!Listed(disk)) continue;
    const bool removable = ReadLine(sysBlock + "/" + disk + "/removable") == "1";
    std::vector<CString> parts;
    // A disk's folder also holds children that are no partitions, such as queue; the "partition"
    // file tells them apart. A disk without partitions is listed itself.
    for (const CString& child : ListFolder(sysBlock + "/" + disk))
      if (Exists(sysBlock + "/" + disk + "/" + child + "/partition")) parts.push_back(child);
    if (parts.empty()) parts.push_back(disk);
    for (const CString& name : parts) {
      const CString sys = name == disk ? sysBlock + "/" + disk : sysBlock + "/" + disk + "/" + name;
      RawDrive d;
      d.name = "/dev/" + name;
      d.device = root + d.name;
      d.removable = removable;
      // sysfs counts in units of 512 bytes whatever the device's own block size: 2880 gives
      // 1,474,560 bytes.
      d.bytes = std::strtoull(ReadLine(sys + "/size").c_str(), nullptr, 10) * 512;
      if (d.bytes == 0) continue;  // an empty card reader or an extended partition's stub
      if (auto l = labels.find(name); l != labels.end()) d.label = l->second;
      if (auto m = mounts.find("/dev/" + name); m != mounts.end()) {
        d.mountPoint = m->second.first;
        d.fileSystem = m->second.second;
      }
      drives.push_back(d);
    }
  }
  return drives;
}

// Floppy letters are answered without looking whether the drive exists. The other letters build
// the list anew on each call, so a letter can change its drive when devices come or go.
CString RawDiskDriveForLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  if (letter == 'A' || letter == 'B') return SystemRoot() + (letter == 'A' ? "/dev/fd0" : "/dev/fd1");
  if (letter < 'C' || letter > 'Z') return CString();
  std::vector<RawDrive> drives = RawDiskListDrives();
  // Floppies have their own letters, so they must not take up C: onwards. The prefix includes the
  // root because device does too.
  drives.erase(std::remove_if(drives.begin(), drives.end(),
                              [](const RawDrive& d) { return d.device.rfind(SystemRoot() + "/dev/fd", 0) == 0; }),
               drives.end());
  // 'E' - 'C' is 2, the third drive left in the list.
  const size_t i = size_t(letter - 'C');
  return i < drives.size() ? drives[i].device : CString();
}
