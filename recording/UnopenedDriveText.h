// What the user reads about a drive node that could not be opened: the node, the reason and, where
// access was refused, the group to join.
#pragma once

#include "ScsiBus.h"
#include "wintypes.h"

CString UnopenedDriveText(const aspi::UnopenedDrive& drive);
// "No recorder has been recognized…", followed by a line for each drive node the last scan could not open.
CString NoRecorderText();
// "Looking for recorders...": shown instead while the recorder list is still being read.
CString LookingForRecordersText();
