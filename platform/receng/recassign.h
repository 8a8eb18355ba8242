// The driver assignment: the engine's dialog lets the user pick the drive a recorder is reached by, a
// real drive (/dev/srN, /dev/sgN) or a simulated recorder on a disc file. The windows install the dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "receng.h"

struct RecorderAssignment {
  bool simulated = false;
  std::string path;  // the device node, or the disc file of a simulated recorder
};

// The dialog: the record (host 0xFF for a blank record) and the proposal in; it applies the user's choice
// (Q9RE_ApplyAssignment) and answers true once that succeeded, false when the user cancels.
using AssignmentDialog = std::function<bool(const _q9recengdevice& device, RecorderAssignment& choice)>;
void Q9RE_SetAssignmentDialog(AssignmentDialog dialog);
// The simulated recorders added by hand so far (their disc files).
std::vector<std::string> Q9RE_AssignedSimulatedRecorders();
// The drives a recorder can be assigned to: what the buses serve (device nodes, and the disc files of
// simulated recorders), in adapter and target order; none while the buses are still scanned at start.
std::vector<std::string> Q9RE_AssignableDrives();
// Forgets the simulated recorders added by hand, as a new run of the engine starts (the buses stay as they are).
void Q9RE_ForgetAssignedRecorders();
// Applies a choice: a simulated recorder is added on its disc file (a missing file becomes a blank
// CD-R; a file a bus serves already is kept as it is); a real drive makes the SCSI layer scan again and must then be among its drives. 0 on success,
// else RE_PARAMETER with the reason in error.
DWORD Q9RE_ApplyAssignment(const RecorderAssignment& choice, std::string* error);

extern "C" {
// Runs the assignment dialog for a recorder's record (a blank one: host 0xFF); non-zero when the
// assignment was changed. Without a dialog nothing changes.
DWORD Q9RE_ChangeRecAssignment(_q9recengdevice* device);
}
