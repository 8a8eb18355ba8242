/*
 * Finds the mounted optical discs and fills the catalog from their info files. The mount table
 * gives a disc's folder and its device, and the label comes from the descriptors on that device. A
 * scan takes its volumes from a lister, reads the info file in each folder and turns the accepted
 * parts into records.
 */
#include "VolumeScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "Utf8.h"

namespace {

std::mutex& ScanMutex() {
  static std::mutex m;
  return m;
}

// A mount table field with its octal escapes (\040 and the like) decoded.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += char(std::stoi(s.substr(i + 1, 3), nullptr, 8));
      // With the loop's own step this passes the four characters of an escape: \040 is read in
      // base 8 as 32, a space.
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string LastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Succeeds only with all n bytes; an end of file before that counts as a failure. The descriptor's
// own position is not moved.
bool ReadAt(int fd, uint64_t offset, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t k = ::pread(fd, out + done, n - done, off_t(offset + done));
    if (k <= 0) return false;
    done += size_t(k);
  }
  return true;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

std::string ReadIsoVolumeLabel(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string();
  struct stat st;
  std::string primary, joliet;
  if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    uint8_t d[2048];
    // ISO 9660 descriptors start at sector 16, byte 32768. The walk ends at the terminator (type
    // 255), and at 32 sectors when there is none.
    for (uint64_t block = 16; block < 16 + 32 && ReadAt(fd, block * 2048, d, sizeof d); ++block) {
      if (std::string(reinterpret_cast<char*>(d + 1), 5) != "CD001") break;
      if (d[0] == 255) break;
      if (d[0] == 1 && primary.empty()) primary = TrimRight(std::string(reinterpret_cast<char*>(d + 40), 32));
      // Joliet is told from other supplementary descriptors by its escape sequence. Its label is
      // 16 units of two bytes, high byte first: 00 41 gives "A".
      const bool escape = d[88] == 0x25 && d[89] == 0x2F && (d[90] == 0x40 || d[90] == 0x43 || d[90] == 0x45);
      if (d[0] == 2 && escape && joliet.empty()) {
        std::string label;
        for (size_t i = 0; i < 32; i += 2) AppendUtf8(label, char32_t(d[40 + i] << 8 | d[41 + i]));
        joliet = TrimRight(label);
      }
    }
  }
  ::close(fd);
  return joliet.empty() ? primary : joliet;
}

std::vector<OpticalVolume> ListMountedOpticalVolumes(const std::string& mountinfo) {
  std::vector<OpticalVolume> out;
  std::ifstream in(mountinfo);
  std::string line;
  while (std::getline(in, line) && out.size() < 64) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    std::istringstream fields(line);
    std::string id, parent, dev, root, mountPoint, options, word;
    fields >> id >> parent >> dev >> root >> mountPoint >> options;
    // The number of optional fields varies, so the type is found by the lone "-" before it.
    while (fields >> word && word != "-") {
    }
    std::string type, source;
    fields >> type >> source;
    if (type != "iso9660" && type != "udf") continue;
    OpticalVolume v;
    v.root = Unescape(mountPoint);
    v.label = ReadIsoVolumeLabel(Unescape(source));
    if (v.label.empty()) v.label = LastComponent(v.root);
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<OpticalVolume> FolderVolumes(const std::vector<std::string>& folders) {
  std::vector<OpticalVolume> out;
  for (const std::string& f : folders) out.push_back({f, LastComponent(f)});
  return out;
}

bool ReadVolumeInfo(const std::string& root, LayerlapInfo& out) {
  const std::string path = (root.empty() || root.back() == '/' ? root : root + "/") + kLayerlapInfoName;
  // A link in place of the info file is refused, and a FIFO there cannot block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    text.resize(std::min<uint64_t>(uint64_t(st.st_size), kMaxLayerlapInfoRead));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t k = ::read(fd, text.data() + done, text.size() - done);
      if (k <= 0) break;
      done += size_t(k);
    }
    // A file that ends early or fails while being read is parsed as far as it was read.
    text.resize(done);
  }
  ::close(fd);
  if (!ok) return false;
  out = ParseLayerlapInfo(text);
  return true;
}

void ScanVolumes(CSplitFileCatalog& catalog, const VolumeLister& lister, std::vector<std::string>* refused,
                 const std::function<void(const std::string& root)>& scanning) {
  // Held for the whole scan, since the catalog's own lock covers single calls only and two scans
  // would mix their records. The lister and the callback run under it, so neither may start a
  // scan.
  std::lock_guard<std::mutex> lock(ScanMutex());
  catalog.RemoveAll();
  if (!lister) return;
  for (const OpticalVolume& v : lister()) {
    if (scanning) scanning(v.root);
    LayerlapInfo info;
    if (!ReadVolumeInfo(v.root, info)) continue;
    for (const LayerlapChunkInfo& c : info.chunks) {
      CSplitFileEntry entry;
      const char* why = nullptr;
      // A refused part is passed over and the volume's other parts are still added.
      if (entry.ReadFromInfo(c, v.root, v.label, &why))
        catalog.AddEntry(std::move(entry));
      else if (refused)
        refused->push_back(v.root + ": " + why);
    }
  }
}
