/*
 * Keeps the installed invoker and thread check under one lock and replaces them together. Callers
 * copy them under the lock and call the copies after releasing it, so a callback may use the
 * bridge again without deadlocking.
 */
#include "GuiBridge.h"

#include <mutex>

namespace {
std::mutex g_lock;
GuiInvoker g_invoker;
std::function<bool()> g_isGuiThread;
}  // namespace

void SetGuiInvoker(GuiInvoker invoker, std::function<bool()> isGuiThread) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_invoker = std::move(invoker);
  g_isGuiThread = std::move(isGuiThread);
}

void ClearGuiInvoker() { SetGuiInvoker({}, {}); }

bool IsGuiThread() {
  std::function<bool()> check;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    check = g_isGuiThread;
  }
  return !check || check();
}

bool IsWindowThread() {
  std::function<bool()> check;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    check = g_isGuiThread;
  }
  return check && check();
}

void RunOnGuiThread(const std::function<void()>& fn) {
  GuiInvoker invoker;
  std::function<bool()> check;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    invoker = g_invoker;
    check = g_isGuiThread;
  }
  // The GUI thread runs fn itself, as waiting for itself would never end.
  if (!invoker || !check || check()) {
    fn();
    return;
  }
  invoker(fn);
}
