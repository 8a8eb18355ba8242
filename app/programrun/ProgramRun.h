// The whole program in a test, started as `tessaro` starts: the settings that open it on an empty data disc
// without boxes in the way, and a run that acts once the start-up is through and then ends through File › Exit.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A new project of the data-disc type, no New Project box and no tip at the start.
void StartOnADataDisc();

struct ProgramRun {
  int exitCode = -1;
  bool acted = false;  // the program got as far as the action
};

// Registers the program's modules (then calls `afterRegistering`, for hooks that must be set before the window
// shows), runs `act` from the event loop once the start-up actions have run, marks the project unchanged and
// exits. `args` are the program's command line after its name.
ProgramRun RunProgramThen(const std::function<void()>& act, const std::function<void()>& afterRegistering = {},
                          const std::vector<std::string>& args = {});

// Runs the program as it starts with no settings of the test's: every message box that comes up is confirmed
// with Enter and its text noted in `texts`, other dialogs of the start (New Project, the tip) close with Escape.
ProgramRun RunProgramNotingBoxes(std::vector<std::string>& texts);
// The same, running `act` once the start-up is through (boxes it brings up are noted and answered too).
ProgramRun RunProgramNotingBoxesThen(std::vector<std::string>& texts, const std::function<void()>& act);
