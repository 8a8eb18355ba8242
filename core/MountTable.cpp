/*
 * Turns the lines of a mount table into the volumes offered as sources, and looks up their labels.
 * ReadSourceVolumes decodes each line, has SplitNetworkSource and ClassifyMount tell network
 * mounts from devices, then filters out system mounts and repeats. VolumeLabelOf works on its own,
 * from a device name. The table path is shared state without a lock, so it has to be set before a
 * read begins.
 */
#include "MountTable.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "DriveTypes.h"

namespace {

CString& TablePath() {
  static CString path;
  return path;
}

// The table writes blanks and other special characters as a backslash and three octal digits:
// "My\040Disc" becomes "My Disc". Anything that is not a full escape is copied unchanged.
CString UnescapeMountField(const std::string& field) {
  CString out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field.substr(i + 1, 3).find_first_not_of("01234567") == std::string::npos) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Mount points that hold the system's own plumbing, never a source.
bool IsSystemPoint(const CString& point) {
  static const char* const kPrefixes[] = {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/var/lib"};
  // Has to come before the loop, where the "/run" prefix would rule out media mounted for the
  // user.
  if (point.compare(0, 11, "/run/media/") == 0) return false;
  for (const char* p : kPrefixes) {
    const CString prefix = p;
    // The added slash keeps the match to whole path parts: "/boot" covers "/boot/efi" but not
    // "/bootstrap".
    if (point == prefix || point.compare(0, prefix.size() + 1, prefix + "/") == 0) return true;
  }
  return false;
}

}  // namespace

void SetSourceMountTable(const CString& path) { TablePath() = path; }

std::vector<SourceVolume> ReadSourceVolumes() {
  std::ifstream in(TablePath().empty() ? CString("/proc/self/mountinfo") : TablePath());
  std::vector<SourceVolume> out;
  std::set<CString> seen;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, mountPoint, word;
    if (!(fields >> id >> parent >> devno >> root >> mountPoint)) continue;
    // A varying number of optional fields precedes the lone "-", so the type and source cannot be
    // found by position. A line without the "-" runs out here and is skipped below.
    while (fields >> word && word != "-") {
    }
    std::string fsType, source;
    if (!(fields >> fsType >> source)) continue;
    SourceVolume v;
    v.mountPoint = UnescapeMountField(mountPoint);
    v.fsType = fsType;
    v.source = UnescapeMountField(source);
    std::sscanf(devno.c_str(), "%u:%u", &v.major, &v.minor);
    CString share, server;
    // A colon in the source is not enough; the file system type has to count as remote too.
    const bool network = SplitNetworkSource(v.source, share, server) && ClassifyMount(v.fsType, 0, 0) == DRIVE_REMOTE;
    // A loop device is an image the user mounted (a disc image, a disk image), unless it is one of the
    // system's own squashfs images (snap packages, a live system's root).
    const bool systemImage = v.source.compare(0, 9, "/dev/loop") == 0 && v.fsType == "squashfs";
    const bool device = v.source.compare(0, 5, "/dev/") == 0 && !systemImage;
    // The root is kept whatever its source is, even when it is neither a device nor a network
    // mount.
    if (v.mountPoint != "/" && ((!network && !device) || IsSystemPoint(v.mountPoint))) continue;
    // Comes after the filter, so a rejected line does not use up its mount point for a later one.
    if (!seen.insert(v.mountPoint).second) continue;
    v.driveType = network ? DRIVE_REMOTE : ClassifyMount(v.fsType, device ? v.major : 0, v.minor);
    if (v.driveType == DRIVE_UNKNOWN) v.driveType = DRIVE_FIXED;
    out.push_back(v);
  }
  return out;
}

CString VolumeLabelOf(const CString& device) {
  char target[PATH_MAX];
  if (device.empty() || !realpath(device.c_str(), target)) return {};
  DIR* dir = opendir("/dev/disk/by-label");
  if (!dir) return {};
  CString label;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    char linked[PATH_MAX];
    const CString path = CString("/dev/disk/by-label/") + e->d_name;
    // The entries are links and the device name may be one too, so both are compared fully
    // resolved.
    if (realpath(path.c_str(), linked) && CString(linked) == target) {
      // udev escapes blanks and other bytes as \xNN
      const CString raw = e->d_name;
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(raw[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 3]))) {
          // "MY\x20DISC" comes out as "MY DISC".
          label += static_cast<char>(std::stoi(raw.substr(i + 2, 2), nullptr, 16));
          i += 3;
        } else {
          label += raw[i];
        }
      }
      break;
    }
  }
  closedir(dir);
  return label;
}

BOOL SplitNetworkSource(const CString& source, CString& share, CString& server) {
  if (source.compare(0, 2, "//") == 0) {  // //server/share
    // "//nas/music/live" has its slash at 5, giving server "nas" and share "music/live".
    const auto slash = source.find('/', 2);
    if (slash == CString::npos) return FALSE;
    server = source.substr(2, slash - 2);
    share = source.substr(slash + 1);
    return !server.empty();
  }
  const auto colon = source.find(':');
  // The test for a leading slash keeps a local path with a colon in it from passing as a server
  // name.
  if (colon == CString::npos || colon == 0 || source[0] == '/') return FALSE;  // server:/path
  server = source.substr(0, colon);
  share = source.substr(colon + 1);
  return TRUE;
}
