#include "RecorderBusy.h"

#include <mutex>

std::atomic<bool> g_bDeviceBusy{false};
std::atomic<bool> g_bWriting{false};

namespace {
std::mutex g_hookLock;
std::function<void(bool)> g_hook;
}  // namespace

void SetWritingInProgress(bool writing) {
  g_bWriting = writing;
  std::function<void(bool)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    hook = g_hook;
  }
  if (hook) hook(writing);
}

void SetWritingHook(std::function<void(bool)> hook) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_hook = std::move(hook);
}
