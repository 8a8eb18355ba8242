// The image dialogs' "Load CD Image into CD-Emulator" button: shown only where the emulator exists; it
// hands the image to the emulator and says how that went.
#pragma once

class QDialogButtonBox;
class QPushButton;
#include "EmulatorControl.h"
#include "wintypes.h"

QPushButton* AddEmulatorButton(QDialogButtonBox* buttons, const CString& imagePath);
