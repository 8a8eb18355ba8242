// The per-user runtime folder and the mapping of names to files inside it.
#include "RuntimePaths.h"
#include "ipc.h"

#include <cstdint>
#include <cstdlib>

#include "PrivateFolder.h"

namespace ipc {

std::string RuntimeFolder() { return privdir::SessionFolder("tessaro", "tessaro", "tessaro-run"); }

std::string SessionScopedName(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return name;  // the session's own folder (privdir::SessionFolder)
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return name + "@" + wayland;
  const char* x11 = std::getenv("DISPLAY");
  if (!x11 || !*x11) return name;
  std::string display = x11;
  // ":0" and ":0.0" are one display: the screen number after the last ':' is left out.
  const size_t colon = display.rfind(':');
  const size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
  if (colon != std::string::npos && dot != std::string::npos) display.resize(dot);
  return name + "@" + display;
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
