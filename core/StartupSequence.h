// The program's global services come up in one explicit order and go down in the reverse order.
// Each service registers a step; steps run once. Later modules add their steps at the place the start-up
// order gives them (by rank), so the order does not depend on static construction.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Ranks of the start-up order; a step runs after every step of a lower rank.
enum StartupRank : int {
  kRankFolderPicker = 100,
  kRankDirRefMap = 200,
  kRankScheduler = 300,
  kRankSourceReader = 400,
  kRankLocaleDateTime = 500,
  kRankDiskSpace = 600,
  kRankNamingTables = 700,
  kRankPlacePriorities = 800,
  kRankProjectTypes = 900,
  kRankSettings = 1000,
  kRankApplication = 1100,
  kRankTempFiles = 1200,
  kRankDllRefMap = 1300,
  kRankRecorders = 1400,
  kRankHfsReader = 1500,
};

struct StartupStep {
  std::string name;
  int rank = 0;
  std::function<void()> up;
  std::function<void()> down;
};

class StartupSequence {
 public:
  static StartupSequence& Instance();
  void Add(StartupStep step);
  // Runs every step's up in rank order (equal ranks in the order added).
  void Startup();
  // Runs the down of every step that came up, in reverse order.
  void Shutdown();
  bool IsUp() const { return up_; }
  std::vector<std::string> Order() const;

 private:
  std::vector<StartupStep> steps_;
  size_t started_ = 0;
  bool up_ = false;
};
