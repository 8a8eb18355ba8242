/*
 * Runs an opening on a worker thread while other threads poll it, wait for it or leave it to
 * finish alone. One mutex guards the shared state, and underWay, not the thread's life, says
 * whether the opening still runs. A worker let go stays under way until its afterwards has run
 * too.
 */
#include "OpeningAside.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace aspi {

namespace {

// Never destroyed: a worker let go at the end may still run while the program's statics go.
struct Aside {
  std::mutex mutex;
  std::condition_variable ended;
  bool underWay = false;
  std::thread worker;
  std::thread::id workerId;
  std::function<void()> scanHook;
  std::function<void(const std::string&)> nodeOpenHook;
  std::function<void()> afterwards;  // what a worker let go runs itself once its opening ended
};

Aside& A() {
  static Aside* aside = new Aside;
  return *aside;
}

}  // namespace

void BeginOpeningAside(std::function<void()> open) {
  EndOpeningAside();
  std::lock_guard<std::mutex> lock(A().mutex);
  A().underWay = true;
  // The mutex is held until workerId is set, so an AwaitOpening inside open blocks briefly, then
  // knows its own thread instead of waiting for itself.
  A().worker = std::thread([open = std::move(open)] {
    if (open) open();
    std::function<void()> afterwards;
    {
      // Taking afterwards and clearing underWay share one lock, so LetOpeningGo either hands its
      // function over in time or returns false.
      std::lock_guard<std::mutex> ended(A().mutex);
      afterwards = std::move(A().afterwards);
      A().afterwards = nullptr;
      if (!afterwards) {
        A().underWay = false;
        A().ended.notify_all();
        return;
      }
    }
    afterwards();  // still under way meanwhile: a new opening waits for it
    std::lock_guard<std::mutex> ended(A().mutex);
    A().underWay = false;
    A().ended.notify_all();
  });
  A().workerId = A().worker.get_id();
}

bool LetOpeningGo(std::function<void()> afterwards) {
  std::lock_guard<std::mutex> lock(A().mutex);
  if (!A().underWay) return false;
  A().afterwards = std::move(afterwards);
  if (A().worker.joinable()) A().worker.detach();
  return true;
}

bool OpeningUnderWay() {
  std::lock_guard<std::mutex> lock(A().mutex);
  return A().underWay;
}

void AwaitOpening() {
  std::unique_lock<std::mutex> lock(A().mutex);
  if (std::this_thread::get_id() == A().workerId) return;
  A().ended.wait(lock, [] { return !A().underWay; });
}

void EndOpeningAside() {
  AwaitOpening();
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(A().mutex);
    worker = std::move(A().worker);
    A().workerId = {};
  }
  // underWay clears shortly before the thread returns; a worker let go is no longer joinable and
  // is skipped.
  if (worker.joinable()) worker.join();
}

void SetScanHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(A().mutex);
  A().scanHook = std::move(hook);
}

void RunScanHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(A().mutex);
    hook = A().scanHook;
  }
  if (hook) hook();
}

void SetNodeOpenHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(A().mutex);
  A().nodeOpenHook = std::move(hook);
}

void RunNodeOpenHook(const std::string& node) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(A().mutex);
    // Copied so that node threads run the hook side by side and a slow one does not hold the
    // mutex.
    hook = A().nodeOpenHook;
  }
  if (hook) hook(node);
}

}  // namespace aspi
