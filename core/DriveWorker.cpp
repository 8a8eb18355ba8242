#include "DriveWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct DriveWorker::State {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  bool working = false;
  bool dropped = false;  // the worker went while a question was under way
  std::thread thread;
};

namespace {

// The threads of dropped workers still answering their last question.
struct Dropped {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

Dropped& DroppedThreads() {
  static Dropped* dropped = new Dropped;  // outlives the last thread, whenever it ends
  return *dropped;
}

void Serve(const std::shared_ptr<DriveWorker::State>& state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    state->posted.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
    if (state->stopping) return;
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    state->working = true;
    lock.unlock();
    job();
    job = nullptr;  // what it holds goes with it, before its owner may be gone
    lock.lock();
    state->working = false;
  }
}

}  // namespace

DriveWorker::DriveWorker() : state_(std::make_shared<State>()) {
  // The thread holds the state: it outlives the worker while a question is under way.
  state_->thread = std::thread([state = state_] {
    Serve(state);
    bool dropped = false;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      dropped = state->dropped;
    }
    if (!dropped) return;
    Dropped& d = DroppedThreads();
    std::lock_guard<std::mutex> lock(d.mutex);
    --d.running;
    d.ended.notify_all();
  });
}

DriveWorker::~DriveWorker() {
  bool working = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->jobs.clear();
    working = state_->working;
    if (working) {
      state_->dropped = true;
      Dropped& d = DroppedThreads();
      std::lock_guard<std::mutex> count(d.mutex);
      ++d.running;
    }
    state_->posted.notify_all();
  }
  if (working) state_->thread.detach();  // the drive's answer is not waited for
  else state_->thread.join();            // it ends at once
}

void DriveWorker::Post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  state_->posted.notify_all();
}

void DriveWorker::WaitForDroppedWorkers() {
  Dropped& d = DroppedThreads();
  std::unique_lock<std::mutex> lock(d.mutex);
  d.ended.wait(lock, [&] { return d.running == 0; });
}
