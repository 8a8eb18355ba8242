// Holds off system sleep while a disc is written: runs "systemd-inhibit" with an argv (never a shell)
// for as long as the hold lasts. Without systemd-inhibit nothing is held and Hold answers false.
#pragma once

#include <string>
#include <vector>

class SleepInhibitor {
 public:
  SleepInhibitor() = default;
  ~SleepInhibitor();
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  // Starts the hold (nothing when already held); true when it is held.
  bool Hold(const std::string& why);
  void Release();
  bool IsHeld() const { return pid_ > 0; }

  // The argv used for a hold.
  static std::vector<std::string> InhibitArgv(const std::string& why);

 private:
  int pid_ = -1;
};
