// The services of the window build that the core and the modules call through replaceable hooks:
// installed once at start-up, before the start-up sequence, and removed when the run ends.
#pragma once

void InstallProgramServices();
void RemoveProgramServices();
