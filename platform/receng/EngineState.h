// What the engine keeps between calls: the recorder list, the selected recorder, the last code and the
// open block reading. Every Q9RE_ call holds the lock while it works.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "receng.h"

namespace receng {

struct EngineState {
  std::mutex mutex;
  std::vector<std::unique_ptr<_q9recengdevice>> devices;
  _q9recengdevice* selected = nullptr;
  DWORD lastError = 0;
  bool readOpen = false;
  WORD readKind = 2;  // of the open reading: 1 audio blocks (2352 bytes), 2 data blocks (2048 bytes)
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

}  // namespace receng
