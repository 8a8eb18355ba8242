// The per-user runtime folder and the mapping of names to files inside it.
#include "RuntimePaths.h"
#include "ipc.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ipc {

namespace {

// A folder is safe when it is a real directory (not a link), ours, and closed to everyone else.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != getuid()) return false;
  return (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::string RuntimeFolder() {
  std::string folder;
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  if (base && base[0] == '/') {
    folder = std::string(base) + "/tessaro";
  } else {
    folder = "/tmp/tessaro-" + std::to_string(getuid());
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}

namespace detail {

std::string FileComponent(const std::string& name) {
  constexpr size_t kKeep = 40;  // longer names keep a prefix and a hash of the whole
  auto encode = [](const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      bool unsafe = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%' || (i == 0 && c == '.');
      if (unsafe) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  };
  if (name.empty()) return {};
  if (name.size() <= kKeep) return encode(name);
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string tail = "~";
  for (int shift = 60; shift >= 0; shift -= 4) tail += kHex[(hash >> shift) & 15];
  return encode(name.substr(0, kKeep - 8)) + tail;
}

std::string PathInRuntimeFolder(const std::string& name, const char* suffix) {
  std::string component = FileComponent(name);
  if (component.empty()) return {};
  std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  return folder + "/" + component + suffix;
}

}  // namespace detail
}  // namespace ipc
