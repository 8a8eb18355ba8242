// Start-up registration of the data-disc windows: the Conflict dialog and the old-versions dialog behind
// the adding code's prompts, "Import or Copy?" behind a drop of the recorder's drive, and the placement
// priority levels (loaded at start, saved at exit).
#pragma once

void RegisterDataDiscDialogsStep();
