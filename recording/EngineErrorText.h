// The recording engine's texts of its error codes: the one place that asks the engine for them.
#pragma once

#include "wintypes.h"

// The engine's text of a SCSI or engine error code; false when it has none.
bool TranslateEngineError(DWORD code, CString& text);
// The engine's text of a code, or the code in hexadecimal.
CString EngineErrorText(DWORD code);
