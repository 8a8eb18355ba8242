// The modules above the core join the program here: their jobs, steps, host services and the
// services of the recording engine. Runs once the language is chosen, before the start-up sequence.
#pragma once

void RegisterProgramModules();
