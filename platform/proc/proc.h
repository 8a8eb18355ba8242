// Starting programs and opening documents. No shell is ever involved: programs start from an argv.
#pragma once

#include <string>
#include <vector>

namespace proc {

struct StartResult {
  bool started = false;
  int pid = -1;
  int error = 0;  // errno when not started
};

// Starts argv[0] (searched on PATH when it has no slash) with the given arguments, optionally in a
// working folder. Does not wait. The child is reaped automatically when not waited for.
StartResult StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder = {});
// Starts and waits; returns the exit code, or -1 when it could not start or was killed.
int RunProgram(const std::vector<std::string>& argv, const std::string& workingFolder = {});
// Waits for a child started by StartProgram; returns its exit code or -1.
int WaitProgram(int pid);
// Opens a document, folder or URL with the desktop's opener (xdg-open). Returns true when started.
bool OpenWithDesktop(const std::string& pathOrUrl);
// True when a process with this id is alive.
bool ProcessAlive(int pid);
// Full path of the running program, and its folder.
std::string ProgramPath();
std::string ProgramFolder();

}  // namespace proc
