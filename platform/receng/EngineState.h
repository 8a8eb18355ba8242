// What the engine keeps between calls: the recorder list, the selected recorder, the last code, the open
// block reading and the recorders' capabilities. The lock guards these only: no call holds it while it
// sends commands to a drive or calls back into the host.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "receng.h"

namespace receng {

// A recorder's capabilities as last read, and whether the engine is working on it (blanking, closing,
// writing, reading): then nobody else sends it commands to learn them.
struct RecorderCaps {
  _RECORDER_EX info{};
  std::vector<BYTE> fingerprint;  // of the medium they were read with
  bool valid = false;
  int busy = 0;
};

struct EngineState {
  std::mutex mutex;
  std::vector<std::unique_ptr<_q9recengdevice>> devices;
  std::vector<std::unique_ptr<_q9recengdevice>> retired;  // of earlier listings, still in windows' hands
  _q9recengdevice* selected = nullptr;
  DWORD lastError = 0;
  bool readOpen = false;
  WORD readKind = 2;  // of the open reading: 1 audio blocks (2352 bytes), 2 data blocks (2048 bytes)
  // By packed recorder id; entries stay (answers point into them), only their contents change.
  std::map<DWORD, RecorderCaps> caps;
};
EngineState& Engine();

// The listed recorder with a packed id (the last one when ids repeat); null when none has it.
inline _q9recengdevice* FindRecorder(EngineState& e, DWORD id) {
  _q9recengdevice* found = nullptr;
  for (auto& d : e.devices)
    if (PackedRecorderId(*d) == id) found = d.get();
  return found;
}

// Stores a code as the last one and through the caller's pointer; answers it.
inline DWORD Answer(EngineState& e, DWORD code, DWORD* error) {
  e.lastError = code;
  if (error) *error = code;
  return code;
}
// The same, taking the lock (after work done without it).
inline DWORD AnswerLocked(EngineState& e, DWORD code, DWORD* error) {
  std::lock_guard<std::mutex> lock(e.mutex);
  return Answer(e, code, error);
}

// A copy of the selected recorder's address, taken under the lock; none when no recorder is selected.
// True while the engine works on a recorder (the caller holds the lock).
inline bool IsBusy(EngineState& e, DWORD id) {
  auto it = e.caps.find(id);
  return it != e.caps.end() && it->second.busy > 0;
}

inline std::optional<_q9recengdevice> SelectedCopy(EngineState& e) {
  std::lock_guard<std::mutex> lock(e.mutex);
  if (!e.selected) return std::nullopt;
  return *e.selected;
}

// What a drive answers while it works through a long operation: NOT READY, operation in progress.
inline constexpr DWORD kOperationInProgress = 0x72000407;

// Marks a recorder busy for its lifetime; when the work may change the medium, its capabilities are read
// again afterwards.
class RecorderBusy {
 public:
  RecorderBusy(EngineState& e, DWORD id, bool changesMedium = true);
  ~RecorderBusy();
  RecorderBusy(const RecorderBusy&) = delete;
  RecorderBusy& operator=(const RecorderBusy&) = delete;

 private:
  EngineState& e_;
  DWORD id_;
  bool changesMedium_;
};

// Waits up to limit until no drive is still answering the recorder listing's INQUIRY (tests, before they
// take their drives away). True when none is.
bool AwaitRecordersAnswered(std::chrono::milliseconds limit);

}  // namespace receng
