// What the record pane knows of its recorder's capabilities. The drive is asked on a worker of its own
// (DriveAnswers), never on the window thread; the answer comes back through the owner's event loop and is
// kept per recorder until the next one. Dropping the facts does not wait for a question under way.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "receng.h"

class DriveAnswers;

class RecorderFacts : public QObject {
 public:
  // answered: on this object's thread, each time a recorder answered (or failed to); changed says it
  // was its first answer or the kept facts differ from those before.
  explicit RecorderFacts(std::function<void(DWORD id, bool changed)> answered, QObject* parent = nullptr);
  ~RecorderFacts() override;

  // The recorder's last answer; null when none came or it could not answer.
  const _RECORDER_EX* Known(DWORD id) const;
  // Asked and not answered yet; answered at least once.
  bool Asking(DWORD id) const;
  bool Answered(DWORD id) const;
  // Asks the recorder again, unless a question to it is under way.
  void Ask(DWORD id);


 private:
  struct Entry {
    bool asking = false;
    bool answered = false;
    std::optional<_RECORDER_EX> info;
  };
  void Take(DWORD id, const std::optional<_RECORDER_EX>& answer);

  std::function<void(DWORD, bool)> answered_;
  std::map<DWORD, Entry> entries_;
  DriveAnswers* drive_ = nullptr;
};
