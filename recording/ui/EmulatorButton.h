// The image dialogs' "Load CD Image into CD-Emulator" button: shown only where the emulator exists; it
// hands the image to the emulator and says how that went.
#pragma once

class QDialogButtonBox;
class QPushButton;
#include "wintypes.h"

QPushButton* AddEmulatorButton(QDialogButtonBox* buttons, const CString& imagePath);
// Loads a disc image into the emulator with the messages of the outcome; TRUE when it took it.
BOOL LoadDiscImageIntoEmulator(const CString& imagePath);
