// Process-wide state of the application beside the application object.
#pragma once

#include <atomic>
#include <functional>
#include <string>

struct AppState {
  std::atomic<bool> wizardMode{false};  // only while File New runs for "/W"
  std::atomic<bool> startingUp{true};   // until the first New or Open of the document has begun
  std::string startupProjectType;       // "General" "Initial Plugin", replaced in memory by "/Type="
  bool siblingMessageRegistered = false;
};

AppState& GetAppState();

// Steps of the start-up that belong to modules built on top of the core. Each is optional; the
// application calls those that are set.
struct AppHooks {
  std::function<void()> startSplash;                         // before the main window comes up
  std::function<void()> setProcessorAffinity;                // by the number of running instances
  // The recorder list, without forcing a re-read; listed runs on the window thread once it was taken
  // (the windows read it aside: the start goes on meanwhile).
  std::function<void(std::function<void()> listed)> readRecorders;
  std::function<void(bool wizard)> fileNew;                  // the document's New flow
  std::function<bool(const std::string& path)> openFile;     // the document's Open flow
  std::function<void()> showTipAtStartup;
  std::function<void(int event)> runScheduledActions;        // 1 program start, 2 program exit
  std::function<void()> idleRefresh;                         // every 5 seconds of idle time
  std::function<std::string()> helpTopic;                    // the user guide's page for what the window shows
};

AppHooks& GetAppHooks();
