// The autorun sheet is a window: the data-disc windows library installs its runner at start-up, and the
// job's EditAutorun reaches it only through this hook. Without a runner there is no sheet.
#pragma once

#include <functional>

#include "AutorunText.h"

class CCDJobFSys;

struct AutorunSheetRequest {
  int page = 1;               // 1 program, 2 icon, 3 verbs
  bool openLastVerb = false;  // the verbs page opens the last verb for editing
};

// Runs the sheet over the model; IDOK when it was confirmed (the model then holds the edits).
using AutorunSheetRunner = std::function<int(CCDJobFSys& job, CAutorunModel& model, const AutorunSheetRequest&)>;
void SetAutorunSheetRunner(AutorunSheetRunner runner);
const AutorunSheetRunner& GetAutorunSheetRunner();
