// Start-up registration of the data-disc windows: the Conflict dialog and the old-versions dialog behind
// the adding code's prompts, and the placement priority levels (loaded at start, saved at exit).
#pragma once

void RegisterDataDiscDialogsStep();
