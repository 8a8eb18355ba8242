// The program's close on SIGTERM or SIGINT: once requested, every modal loop ends as Cancel, every box
// answers as its Cancel would, and the program closes without asking.
#pragma once

#include <atomic>

inline std::atomic<bool>& ShutdownRequested() {
  static std::atomic<bool> requested{false};
  return requested;
}
