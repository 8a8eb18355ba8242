// Start-up registration of the data-disc windows: the Conflict dialog behind the adding code's conflict
// prompt, and the placement priority levels (loaded at start, saved at exit).
#pragma once

void RegisterDataDiscDialogsStep();
