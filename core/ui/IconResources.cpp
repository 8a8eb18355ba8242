#include "IconResources.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_iconLock;
std::map<UINT, QIcon>& Icons() {
  static std::map<UINT, QIcon> icons;
  return icons;
}
}  // namespace

void RegisterIconResource(UINT id, const QIcon& icon) {
  std::lock_guard<std::mutex> guard(g_iconLock);
  Icons()[id] = icon;
}

QIcon LoadIconResource(UINT id) {
  std::lock_guard<std::mutex> guard(g_iconLock);
  auto it = Icons().find(id);
  return it == Icons().end() ? QIcon() : it->second;
}
