/*
 * Works out what kind of drive holds a path and whether that mount is a medium of its own. The
 * functions that take a path first resolve its links with realpath, FindMount then picks the
 * covering entry of the mount table, and ClassifyMount or IsSeparateMedium judges its file system
 * type and device number. GetDriveType asks statfs before that, and falls back to the path's own
 * device number when no entry is found. Nothing is cached, so a later call sees mounts that have
 * changed.
 */
#include "DriveTypes.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct MountEntry {
  CString mountPoint;
  CString fsType;
  unsigned major = 0;
  unsigned minor = 0;
};

// Undoes the octal escapes (\040 and the like) of mountinfo fields.
CString Unescape(const std::string& field) {
  CString out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The bound makes sure three characters follow: "\040" becomes a space. A backslash without
    // three octal digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The mount entry whose mount point is the longest prefix of the real path.
bool FindMount(const CString& realPath, MountEntry& found) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  size_t best = 0;
  bool any = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, mountPoint;
    if (!(fields >> id >> parent >> devno >> root >> mountPoint)) continue;
    std::string word;
    // A varying number of optional fields comes before the "-", so the file system type can only
    // be found by reading up to it.
    while (fields >> word && word != "-") {
    }
    std::string fsType;
    if (!(fields >> fsType)) continue;
    // realpath returns plain characters, so the escapes must be undone before the comparison and
    // before the length is taken.
    const CString point = Unescape(mountPoint);
    // The next character must be a slash or the end: "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab".
    // The root is tested apart because its own slash is already the separator.
    const bool prefix = point == "/" ||
                        (realPath.compare(0, point.size(), point) == 0 &&
                         (realPath.size() == point.size() || realPath[point.size()] == '/'));
    if (!prefix || (any && point.size() < best)) continue;
    unsigned major = 0, minor = 0;
    std::sscanf(devno.c_str(), "%u:%u", &major, &minor);
    found = MountEntry{point, fsType, major, minor};
    best = point.size();
    any = true;  // later entries of the same point stack over earlier ones
  }
  return any;
}

// A file that is missing or holds no number counts as a flag not set.
bool ReadFlag(const std::string& file) {
  std::ifstream in(file);
  int value = 0;
  return (in >> value) && value != 0;
}

bool BlockDeviceRemovable(unsigned major, unsigned minor) {
  const std::string dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  // A partition's flag lives on its whole disk, one folder up.
  return ReadFlag(dev + "/removable") || ReadFlag(dev + "/../removable");
}

// A loop device (or a partition of one): its data is a file.
bool BlockDeviceBackedByFile(unsigned major, unsigned minor) {
  constexpr unsigned kLoopMajor = 7;
  if (major == kLoopMajor) return true;
  const std::string dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  struct stat st {};
  // A partition of a loop device can have another major number; the backing file is then found on
  // its whole disk, one folder up.
  return ::stat((dev + "/loop/backing_file").c_str(), &st) == 0 ||
         ::stat((dev + "/../loop/backing_file").c_str(), &st) == 0;
}

bool BlockDeviceIsOptical(unsigned major, unsigned /*minor*/) {
  return major == 11;  // SCSI CD-ROM (sr)
}

}  // namespace

// The file system's name decides before the device does, so an ISO image mounted through a loop
// device is DRIVE_CDROM and not DRIVE_FIXED.
UINT ClassifyMount(const CString& fsType, unsigned major, unsigned minor) {
  static const char* const kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p",
                                        "ceph", "glusterfs", "fuse.sshfs", "fuse.rclone", "davfs",
                                        "fuse.davfs2", "lustre", "gfs2", "ocfs2"};
  for (const char* name : kRemote) {
    if (fsType == name) return DRIVE_REMOTE;
  }
  if (fsType == "iso9660" || fsType == "udf") return DRIVE_CDROM;
  if (fsType == "tmpfs" || fsType == "ramfs") return DRIVE_RAMDISK;
  // Major 0 means that no block device stands behind the mount, so there is no removable flag to
  // read.
  if (major != 0) {
    if (BlockDeviceIsOptical(major, minor)) return DRIVE_CDROM;
    if (BlockDeviceRemovable(major, minor)) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
  }
  // These usually report major 0 although their data normally lies on a local disk, so they are
  // recognised by name.
  if (fsType == "overlay" || fsType == "btrfs" || fsType == "zfs" || fsType == "fuse.portal") return DRIVE_FIXED;
  return DRIVE_UNKNOWN;
}

bool IsSeparateMedium(const CString& fsType, unsigned major, unsigned minor, const CString& mountPoint) {
  const UINT type = ClassifyMount(fsType, major, minor);
  if (type == DRIVE_CDROM || type == DRIVE_REMOVABLE) return true;
  // Wider than the remote list above: "fuse.sshfs" is DRIVE_REMOTE there and still a separate
  // medium here, while "nfs" is not one by its type alone.
  if (fsType == "fuse" || fsType == "fuseblk" || fsType.rfind("fuse.", 0) == 0) return true;
  for (const char* userMounts : {"/media/", "/run/media/"})
    if (mountPoint.rfind(userMounts, 0) == 0) return true;
  return major != 0 && BlockDeviceBackedByFile(major, minor);
}

bool OnSeparateMedium(const char* path) {
  if (!path || !*path) return false;
  char resolved[PATH_MAX];
  MountEntry entry;
  // false also covers a path that does not exist and a mount that cannot be found, so it does not
  // prove that the path is on the user's disk.
  if (!realpath(path, resolved) || !FindMount(resolved, entry)) return false;
  return IsSeparateMedium(entry.fsType, entry.major, entry.minor, entry.mountPoint);
}

CString GetMountPointOf(const char* path) {
  if (!path || !*path) return {};
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) return {};
  MountEntry entry;
  return FindMount(resolved, entry) ? entry.mountPoint : CString();
}

UINT GetDriveType(const char* path) {
  if (!path || !*path) return DRIVE_NO_ROOT_DIR;
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) return DRIVE_NO_ROOT_DIR;
  // The file system's magic number settles network and optical file systems even where the mount table
  // cannot be read.
  struct statfs fs {};
  // A failed statfs or a number not listed here is no error; the mount table decides next.
  if (statfs(resolved, &fs) == 0) {
    switch (static_cast<unsigned long>(fs.f_type)) {
      case 0x6969UL:      // NFS
      case 0x517BUL:      // SMB
      case 0xFF534D42UL:  // CIFS
      case 0xFE534D42UL:  // SMB2
      case 0x01021997UL:  // 9P
        return DRIVE_REMOTE;
      case 0x9660UL:      // ISO 9660
      case 0x15013346UL:  // UDF
        return DRIVE_CDROM;
      case 0x01021994UL:  // tmpfs
      case 0x858458F6UL:  // ramfs
        return DRIVE_RAMDISK;
      default:
        break;
    }
  }
  MountEntry entry;
  if (FindMount(resolved, entry)) return ClassifyMount(entry.fsType, entry.major, entry.minor);
  struct stat st {};
  if (stat(resolved, &st) == 0) {
    // No file system name is known at this point, so only the device number can decide, and major
    // 0 ends as DRIVE_UNKNOWN.
    return ClassifyMount("", major(st.st_dev), minor(st.st_dev));
  }
  return DRIVE_UNKNOWN;
}
