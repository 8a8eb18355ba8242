// What the record panel offers for the project's type: the finalize mode each of its three choices
// stands for (-1: the choice is hidden) with its label, whether DAO goes with multisession, whether test
// writing is offered, whether "Make Disc Image File" is shown and whether disc at once is selected when
// the project asks for it (a pause other than 2 s cannot be written track at once). The project window
// presets it when the record panel is first shown for a project; the record panel reads it.
#pragma once

#include "wintypes.h"

struct RECORD_PANEL_LAYOUT {
  int finalizeChoice[3] = {1, 0, 2};
  UINT finalizeLabel[3] = {928, 926, 927};  // string ids; 0 = none
  BOOL daoWithMultisession = TRUE;
  BOOL testWriteOffered = TRUE;
  BOOL imageButtonShown = TRUE;
  BOOL daoWhenAsked = TRUE;
};

RECORD_PANEL_LAYOUT& GetRecordPanelLayout();
