// Starting programs and opening documents. No shell is ever involved: programs start from an argv.
#pragma once

#include <string>
#include <vector>

namespace proc {

struct StartResult {
  bool started = false;
  int pid = -1;
  int error = 0;  // errno when not started (ENOENT: no such program or working folder)
};

enum class StartMode {
  // The program runs on its own and is never waited for: it is started through a short-lived
  // intermediate process, so no zombie is ever left behind. The pid is the program's own; it serves
  // ProcessAlive but not WaitProgram. Its standard output and error go to /dev/null, so a program that
  // lives on never holds this process's.
  Detached,
  // The program is a child of this process: the caller must WaitProgram(pid) once, else it stays a
  // zombie after it ends (ProcessAlive already reports it ended).
  Waitable,
};

// Starts argv[0] (searched on PATH when it has no slash) with the given arguments, optionally in a
// working folder. Does not wait. Open file descriptors other than 0-2 are not passed on, and the
// program starts with default signal handling and an empty signal mask.
StartResult StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder = {},
                         StartMode mode = StartMode::Detached);
// Starts and waits; returns the exit code, or -1 when it could not start or was killed.
int RunProgram(const std::vector<std::string>& argv, const std::string& workingFolder = {});
// Starts and waits, collecting at most maxBytes of its standard output (the rest is read and dropped);
// returns the exit code, or -1 when it could not start or was killed.
int RunProgramOutput(const std::vector<std::string>& argv, std::string& out, size_t maxBytes);
// Starts and waits, writing input to its standard input (then closing it) and collecting at most
// maxBytes of its standard output; returns the exit code, or -1. A program that stops reading early
// only cuts the input short.
int RunProgramWithInput(const std::vector<std::string>& argv, const std::string& input, std::string& out,
                        size_t maxBytes);
// Waits for a program started with StartMode::Waitable; returns its exit code or -1.
int WaitProgram(int pid);
// Opens a document, folder or URL with the desktop's opener ("xdg-open", with the one argument).
// Returns true when the opener started; false when it is missing.
bool OpenWithDesktop(const std::string& pathOrUrl);
// Starts the desktop's file search on a folder (the first installed of the known search programs, in the
// folder as its working folder). False when none could be started.
bool SearchInFolder(const std::string& folder);
// True when a process with this id is alive (a child that ended but was not yet waited for is not).
bool ProcessAlive(int pid);
// Full path of the running program, and its folder.
std::string ProgramPath();
std::string ProgramFolder();
// The user's home folder: $HOME when it is an absolute path, else the home of the user's password entry
// (absolute only). Empty when neither is known: callers then have no per-user folder and must not fall
// back to a folder that other users share.
std::string HomeFolder();

}  // namespace proc
