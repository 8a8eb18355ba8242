#include "RecorderFacts.h"

#include <cstring>
#include <mutex>

#include "RecordPaneRules.h"
#include "recdetails.h"

struct RecorderFacts::Shared {
  std::mutex mutex;
  RecorderFacts* owner = nullptr;  // null once the facts went
};

namespace {

// The engine's record, on the worker; speeds it leaves unknown come from the write speed descriptors.
std::optional<_RECORDER_EX> ReadFacts(DWORD id) {
  _RECORDER_EX* info = nullptr;  // the worker's own copy
  if (Q9RE_GetRecorderInfo(id, &info) != 0 || !info) return std::nullopt;
  _RECORDER_EX facts = *info;
  if (!RecorderSpeedWord(&facts)) {
    Q9RE_RECORDER_DETAILS details{};
    if (Q9RE_GetRecorderDetails(id, &details) == 0) facts.speedMask = details.speedMask;
  }
  return facts;
}

bool Same(const std::optional<_RECORDER_EX>& a, const std::optional<_RECORDER_EX>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::memcmp(&*a, &*b, sizeof *a) == 0;
}

}  // namespace

RecorderFacts::RecorderFacts(std::function<void(DWORD, bool)> answered, QObject* parent)
    : QObject(parent), answered_(std::move(answered)), shared_(std::make_shared<Shared>()) {
  shared_->owner = this;
}

RecorderFacts::~RecorderFacts() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->owner = nullptr;  // an answer under way is not posted any more
  }
  worker_.reset();
}

const _RECORDER_EX* RecorderFacts::Known(DWORD id) const {
  const auto it = entries_.find(id);
  return it != entries_.end() && it->second.info ? &*it->second.info : nullptr;
}

bool RecorderFacts::Asking(DWORD id) const {
  const auto it = entries_.find(id);
  return it != entries_.end() && it->second.asking;
}

bool RecorderFacts::Answered(DWORD id) const {
  const auto it = entries_.find(id);
  return it != entries_.end() && it->second.answered;
}

void RecorderFacts::Ask(DWORD id) {
  Entry& entry = entries_[id];
  if (entry.asking) return;
  entry.asking = true;
  if (!worker_) worker_ = std::make_unique<DriveWorker>();
  worker_->Post([shared = shared_, id] {
    const std::optional<_RECORDER_EX> answer = ReadFacts(id);
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (RecorderFacts* owner = shared->owner)
      QMetaObject::invokeMethod(owner, [owner, id, answer] { owner->Take(id, answer); }, Qt::QueuedConnection);
  });
}

void RecorderFacts::Take(DWORD id, const std::optional<_RECORDER_EX>& answer) {
  Entry& entry = entries_[id];
  entry.asking = false;
  const bool changed = !entry.answered || !Same(entry.info, answer);
  entry.answered = true;
  entry.info = answer;
  if (answered_) answered_(id, changed);
}
