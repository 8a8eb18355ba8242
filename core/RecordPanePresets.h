// What the project type lets the record pane offer: the three finalize radios (values and texts) and
// the per-type flags. The project window sets them for the open project's type.
#pragma once

#include "wintypes.h"

struct RecordPanePresets {
  // Finalize mode of each radio (0 finalize the disc, 1 close the session, 2 leave it open; -1 unused).
  int finalizeValues[3] = {0, 1, 2};
  UINT finalizeTextIds[3] = {697, 698, 699};
  bool allowSimulation = true;
  bool allowDaoMultisession = false;  // DAO stays selectable with "close the session only"
  bool forceDao = false;              // DAO is selected when the project asks for it
  bool showDiscImage = true;
};
