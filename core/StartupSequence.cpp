/*
 * Brings registered steps up in ascending rank and takes them down in reverse order.
 */
#include "StartupSequence.h"

#include <algorithm>

StartupSequence& StartupSequence::Instance() {
  static StartupSequence sequence;
  return sequence;
}

void StartupSequence::Add(StartupStep step) {
  // upper_bound inserts behind equal ranks, so ties keep the order in which they were added.
  auto at = std::upper_bound(steps_.begin(), steps_.end(), step.rank,
                             [](int rank, const StartupStep& s) { return rank < s.rank; });
  steps_.insert(at, std::move(step));
}

void StartupSequence::Startup() {
  if (up_) return;
  up_ = true;
  // During a step's up(), started_ is its own index, so it is not yet counted as started.
  for (started_ = 0; started_ < steps_.size(); ++started_) {
    if (steps_[started_].up) steps_[started_].up();
  }
}

void StartupSequence::Shutdown() {
  if (!up_) return;
  while (started_ > 0) {
    --started_;
    if (steps_[started_].down) steps_[started_].down();
  }
  up_ = false;
}

std::vector<std::string> StartupSequence::Order() const {
  std::vector<std::string> names;
  for (const auto& s : steps_) names.push_back(s.name);
  return names;
}
