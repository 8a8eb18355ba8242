// One thread that sends a drive the questions of its owner, in the order they were posted, so the
// owner (the window thread) never waits on the drive itself. Dropping the worker drops the questions not
// yet begun; one under way finishes on its own thread and nothing waits for it.
#pragma once

#include <functional>
#include <memory>

class DriveWorker {
 public:
  DriveWorker();
  ~DriveWorker();
  DriveWorker(const DriveWorker&) = delete;
  DriveWorker& operator=(const DriveWorker&) = delete;

  void Post(std::function<void()> job);
  // Waits until the dropped workers' questions under way have been answered (a test does, before it
  // takes its drives away).
  static void WaitForDroppedWorkers();

  struct State;  // shared with the thread

 private:
  std::shared_ptr<State> state_;
};
