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
std::function<void()> g_afterwards;  // what a worker let go runs itself once its opening ended

}  // namespace

void BeginOpeningAside(std::function<void()> open) {
  EndOpeningAside();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_underWay = true;
  g_worker = std::thread([open = std::move(open)] {
    if (open) open();
    std::function<void()> afterwards;
    {
      std::lock_guard<std::mutex> ended(g_mutex);
      afterwards = std::move(g_afterwards);
      g_afterwards = nullptr;
      if (!afterwards) {
        g_underWay = false;
        g_ended.notify_all();
        return;
      }
    }
    afterwards();  // still under way meanwhile: a new opening waits for it
    std::lock_guard<std::mutex> ended(g_mutex);
    g_underWay = false;
    g_ended.notify_all();
  });
  g_workerId = g_worker.get_id();
}

bool LetOpeningGo(std::function<void()> afterwards) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_underWay) return false;
  g_afterwards = std::move(afterwards);
  if (g_worker.joinable()) g_worker.detach();
  return true;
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
