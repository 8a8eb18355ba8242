/*
 * Keeps one entry per recorder and refreshes it without blocking the caller. Ask() marks the entry
 * and sends ReadFacts() to the worker; Take() stores the result on the owner's thread and then
 * calls the callback. The entries are touched only on that thread, so they need no lock.
 */
#include "RecorderFacts.h"

#include <cstring>

#include "DriveAnswers.h"
#include "RecordPaneRules.h"
#include "recdetails.h"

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
  // Two missing answers count as equal; two present ones are compared byte by byte.
  return !a || std::memcmp(&*a, &*b, sizeof *a) == 0;
}

}  // namespace

RecorderFacts::RecorderFacts(std::function<void(DWORD, bool)> answered, QObject* parent)
    : QObject(parent), answered_(std::move(answered)), drive_(new DriveAnswers(this)) {}

RecorderFacts::~RecorderFacts() { delete drive_; }  // an answer under way is dropped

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
  // Set before the question leaves, so a second Ask() for this recorder returns at once until
  // Take() clears it.
  entry.asking = true;
  drive_->Ask([this, id]() -> DriveAnswers::Answer {
    const std::optional<_RECORDER_EX> answer = ReadFacts(id);
    return [this, id, answer] { Take(id, answer); };
  });
}

void RecorderFacts::Take(DWORD id, const std::optional<_RECORDER_EX>& answer) {
  Entry& entry = entries_[id];
  entry.asking = false;
  // Compared before the old facts are overwritten. A first answer counts as changed even when the
  // recorder failed to give facts.
  const bool changed = !entry.answered || !Same(entry.info, answer);
  entry.answered = true;
  entry.info = answer;
  if (answered_) answered_(id, changed);
}
