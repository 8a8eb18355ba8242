// A write, and every wait for the drive that serves the window meanwhile, belongs to the project it was
// asked for: while one is under way the project is held, and what would replace or close it (New, Open,
// Close, Exit, an Assistant's or another instance's request) is refused with a word until it is done.
#pragma once

class ProjectHold {
 public:
  ProjectHold();
  ~ProjectHold();
  ProjectHold(const ProjectHold&) = delete;
  ProjectHold& operator=(const ProjectHold&) = delete;
};

// Whether a hold is under way.
bool ProjectHeld();

// The gate of every road that replaces or closes the project: true when it may go; while the project is
// held, false once the user was told why.
bool MayLeaveProject();
