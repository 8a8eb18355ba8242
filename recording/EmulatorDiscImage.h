// Disc image files (".q9d") as discs of the simulated CD-ROM emulator: the emulator's operation 3 presents
// their tracks, and the user data of their data tracks reads as 2048-byte blocks.
#pragma once

// Installs the disc image reader into the simulated emulator.
void RegisterEmulatorDiscImages();
