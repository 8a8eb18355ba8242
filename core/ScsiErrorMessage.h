// Shows the text of a SCSI or recording-engine error code in a message box.
#pragma once

#include <functional>

#include "wintypes.h"

// The recording engine's translation of an error code into text; false when it has none. Installed by
// the recording module; without one every code reads "Unknown SCSI/IDE Error occured".
using ScsiErrorTranslator = std::function<bool(DWORD code, CString& text)>;
void SetScsiErrorTranslator(ScsiErrorTranslator translator);
bool HasScsiErrorTranslator();

// The text the box shows: the message `messageId` with the error text for "%1", or the error text alone
// when messageId is 0.
CString ScsiErrorMessageText(DWORD errorCode, UINT messageId);
// Shows that text with the application's name as caption and the given box type; returns the button.
int ShowScsiErrorMessage(DWORD errorCode, UINT messageId, UINT type, UINT helpId);
