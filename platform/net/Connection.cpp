#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net.h"

namespace net {

namespace {
std::atomic<int> g_override{-1};
std::mutex g_lock;
int g_handles = 0;

std::string ReadAll(const char* path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
}  // namespace

bool RoutesHaveNonLoopback(const std::string& ipv4Table, const std::string& ipv6Table) {
  std::istringstream v4(ipv4Table);
  std::string line;
  std::getline(v4, line);  // column names
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    if (!(fields >> iface >> destination >> gateway >> flags)) continue;
    unsigned long value = std::strtoul(flags.c_str(), nullptr, 16);
    if (iface != "lo" && (value & 0x1)) return true;  // RTF_UP
  }
  std::istringstream v6(ipv6Table);
  while (std::getline(v6, line)) {
    std::istringstream fields(line);
    std::string f[10];
    int n = 0;
    while (n < 10 && fields >> f[n]) ++n;
    if (n < 10 || f[9] == "lo") continue;
    const std::string& destination = f[0];
    unsigned long flags = std::strtoul(f[8].c_str(), nullptr, 16);
    if (!(flags & 0x1)) continue;
    // Link-local and multicast routes reach no further than the wire.
    if (destination.rfind("fe80", 0) == 0 || destination.rfind("ff", 0) == 0) continue;
    return true;
  }
  return false;
}

bool InternetConnected() {
  int state = g_override.load();
  if (state >= 0) return state == 1;
  return RoutesHaveNonLoopback(ReadAll("/proc/net/route"), ReadAll("/proc/net/ipv6_route"));
}

void SetConnectedOverride(int state) { g_override.store(state < 0 ? -1 : (state ? 1 : 0)); }

bool OpenInternetConnection() {
  std::lock_guard guard(g_lock);
  if (g_handles > 0 || InternetConnected()) {
    ++g_handles;
    return true;
  }
  return false;
}

void CloseInternetConnection() {
  std::lock_guard guard(g_lock);
  if (g_handles > 0) --g_handles;
}

}  // namespace net
