#include "OpeningAside.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace aspi {

namespace {

std::mutex g_mutex;
std::condition_variable g_ended;
bool g_underWay = false;
std::thread g_worker;
std::thread::id g_workerId;
std::function<void()> g_scanHook;

}  // namespace

void BeginOpeningAside(std::function<void()> open) {
  EndOpeningAside();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_underWay = true;
  g_worker = std::thread([open = std::move(open)] {
    if (open) open();
    std::lock_guard<std::mutex> ended(g_mutex);
    g_underWay = false;
    g_ended.notify_all();
  });
  g_workerId = g_worker.get_id();
}

bool OpeningUnderWay() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_underWay;
}

void AwaitOpening() {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (std::this_thread::get_id() == g_workerId) return;
  g_ended.wait(lock, [] { return !g_underWay; });
}

void EndOpeningAside() {
  AwaitOpening();
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    worker = std::move(g_worker);
    g_workerId = {};
  }
  if (worker.joinable()) worker.join();
}

void SetScanHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_scanHook = std::move(hook);
}

void RunScanHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = g_scanHook;
  }
  if (hook) hook();
}

}  // namespace aspi
