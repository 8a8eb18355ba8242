#include "EraseAnswer.h"

#include <condition_variable>
#include <mutex>

#include "receng.h"

struct EraseAnswer::Facts {
  std::mutex mutex;
  std::condition_variable answered;
  DWORD id = DWORD(-1);
  bool known = false;
  bool canErase = false;
  bool asking = false;
  bool stale = false;  // the disc changed since the last question
  unsigned round = 0;  // counts Forget: an answer from before it is not taken
};

namespace {

void Ask(const std::shared_ptr<EraseAnswer::Facts>& facts, DWORD recorderId, unsigned round) {
  _RECORDER_EX* info = nullptr;
  const DWORD code = Q9RE_GetRecorderInfo(recorderId, &info);
  const bool canErase = code == 0 && info && (info->writeModes & 0x80000000u);
  std::lock_guard<std::mutex> lock(facts->mutex);
  // A drive that cannot answer now (busy with a long operation) leaves the last answer standing.
  if (round == facts->round && recorderId == facts->id && (code == 0 || !facts->known)) {
    facts->canErase = canErase;
    facts->known = true;
  }
  facts->asking = false;
  facts->answered.notify_all();
}

}  // namespace

EraseAnswer::EraseAnswer() : facts_(std::make_shared<Facts>()) {}

EraseAnswer::~EraseAnswer() = default;

bool EraseAnswer::CanErase(DWORD recorderId) {
  std::lock_guard<std::mutex> lock(facts_->mutex);
  Facts& f = *facts_;
  if (recorderId != f.id) {
    f.id = recorderId;
    f.known = f.canErase = false;
  }
  if (!f.asking && (!f.known || f.stale)) {
    f.asking = true;
    f.stale = false;
    worker_.Post([facts = facts_, recorderId, round = f.round] { Ask(facts, recorderId, round); });
  }
  return f.canErase;
}

void EraseAnswer::DiscChanged() {
  std::lock_guard<std::mutex> lock(facts_->mutex);
  facts_->stale = true;
}

void EraseAnswer::Forget() {
  std::lock_guard<std::mutex> lock(facts_->mutex);
  Facts& f = *facts_;
  ++f.round;
  f.id = DWORD(-1);
  f.known = f.canErase = f.stale = false;
}

void EraseAnswer::Wait() {
  std::unique_lock<std::mutex> lock(facts_->mutex);
  facts_->answered.wait(lock, [this] { return !facts_->asking; });
}
