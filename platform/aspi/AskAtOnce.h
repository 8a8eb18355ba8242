// One question put to several drives at once, each drive on a thread of its own, so that a drive slow to
// answer delays only itself. The board keeps each drive's last answer: a pass takes what answered within
// its wait and, for a drive still answering, the answer it gave before (none when it never answered); a
// drive still answering an earlier pass is not asked again. An answer that comes after its pass went on
// and differs from the drive's answer before goes to the late handler (on the answering thread, no lock
// held). The board's state lives as long as any of its threads.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "wintypes.h"

namespace aspi {

// How long a pass waits for the drives before it goes on with what answered.
inline constexpr std::chrono::milliseconds kDriveAnswerWait{2000};

// A drive by adapter, target and LUN, and what it belongs to (the bus object): a drive of another bus at
// the same address is another drive, whose answers start anew.
struct DriveKey {
  BYTE adapter = 0, target = 0, lun = 0;
  std::weak_ptr<const void> owner;
  bool operator<(const DriveKey& o) const {
    return std::tie(adapter, target, lun) < std::tie(o.adapter, o.target, o.lun);
  }
};

template <class Answer>
class AskAtOnce {
 public:
  using Question = std::function<Answer(const DriveKey&)>;
  using LateHandler = std::function<void(const DriveKey&, const Answer&)>;

  explicit AskAtOnce(LateHandler late = nullptr) : s_(std::make_shared<State>()) { s_->late = std::move(late); }

  // Asks every drive of keys with question (each on its own thread) and waits up to wait for them; the
  // answers in the order of keys.
  std::vector<std::optional<Answer>> Ask(const std::vector<DriveKey>& keys, const Question& question,
                                         std::chrono::milliseconds wait = kDriveAnswerWait) {
    std::vector<std::pair<DriveKey, unsigned>> start;
    std::unique_lock<std::mutex> lock(s_->mutex);
    for (const DriveKey& k : keys) {
      Entry& e = s_->entries[k];
      const bool sameOwner = !e.owner.owner_before(k.owner) && !k.owner.owner_before(e.owner);
      if (!sameOwner) {
        // Another drive at this address: what was known and asked of the one before is forgotten.
        e = Entry{};
        e.owner = k.owner;
        e.generation = ++s_->generations;
      }
      if (e.asking) continue;
      e.asking = true;
      e.late = false;
      start.emplace_back(k, e.generation);
    }
    lock.unlock();
    for (const auto& [key, generation] : start) Start(key, generation, question);
    lock.lock();
    const auto answered = [&] {
      return std::none_of(keys.begin(), keys.end(), [&](const DriveKey& k) { return s_->entries[k].asking; });
    };
    s_->changed.wait_for(lock, wait, answered);
    std::vector<std::optional<Answer>> out;
    out.reserve(keys.size());
    for (const DriveKey& k : keys) {
      Entry& e = s_->entries[k];
      if (e.asking) e.late = true;
      out.push_back(e.answer);
    }
    return out;
  }

  // Whether a drive has not answered its question yet. A thread that gave its answer and is on its way out
  // asks nothing, nor one of a drive that another took the place of.
  bool Asking() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return std::any_of(s_->entries.begin(), s_->entries.end(), [](const auto& e) { return e.second.asking; });
  }

  // Waits up to limit until none of the board's threads asks a drive (tests, before they take their
  // drives away). True when none does.
  bool AwaitQuiet(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(s_->mutex);
    return s_->changed.wait_for(lock, limit, [&] { return s_->running == 0; });
  }

 private:
  struct Entry {
    std::optional<Answer> answer;
    std::weak_ptr<const void> owner;
    unsigned generation = 0;
    bool asking = false;
    bool late = false;  // its pass went on without its answer
  };
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<DriveKey, Entry> entries;
    unsigned generations = 0;
    int running = 0;
    LateHandler late;
  };

  void Start(const DriveKey& key, unsigned generation, const Question& question) {
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      ++s_->running;
    }
    auto answer = [s = s_, key, generation, question] {
      Answer got = question(key);
      bool tell = false;
      {
        std::lock_guard<std::mutex> lock(s->mutex);
        auto it = s->entries.find(key);
        if (it != s->entries.end() && it->second.generation == generation && it->second.asking) {
          Entry& e = it->second;
          e.asking = false;
          tell = e.late && s->late && !(e.answer && *e.answer == got);
          e.late = false;
          e.answer = got;
          s->changed.notify_all();
        }
      }
      if (tell) s->late(key, got);
      std::lock_guard<std::mutex> lock(s->mutex);
      --s->running;
      s->changed.notify_all();
    };
    try {
      std::thread(answer).detach();  // the thread holds the state; a pass does not wait beyond its time
    } catch (const std::system_error&) {
      answer();  // no thread to be had: asked here
    }
  }

  std::shared_ptr<State> s_;
};

}  // namespace aspi
