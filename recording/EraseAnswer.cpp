#include "EraseAnswer.h"

#include "receng.h"

EraseAnswer::~EraseAnswer() {
  Wait();
  if (worker_.joinable()) worker_.join();
}

bool EraseAnswer::CanErase(DWORD recorderId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (recorderId != id_) {
    id_ = recorderId;
    known_ = canErase_ = false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!asking_ && (!known_ || now - askedAt_ >= kFresh)) {
    asking_ = true;
    askedAt_ = now;
    if (worker_.joinable()) worker_.join();  // it has answered: asking_ was clear
    worker_ = std::thread([this, recorderId] { Ask(recorderId); });
  }
  return canErase_;
}

void EraseAnswer::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  answered_.wait(lock, [this] { return !asking_; });
}

void EraseAnswer::Ask(DWORD recorderId) {
  _RECORDER_EX* info = nullptr;
  const DWORD code = Q9RE_GetRecorderInfo(recorderId, &info);
  const bool canErase = code == 0 && info && (info->writeModes & 0x80000000u);
  std::lock_guard<std::mutex> lock(mutex_);
  // A drive that cannot answer now (busy with a long operation) leaves the last answer standing.
  if (recorderId == id_ && (code == 0 || !known_)) {
    canErase_ = canErase;
    known_ = true;
  }
  asking_ = false;
  answered_.notify_all();
}
