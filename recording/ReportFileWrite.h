// Writing a report file whole: the text goes into a new file beside the target, which then replaces the
// target in one step. A device or FIFO at the name is refused (never replaced), a link is replaced (never
// followed), and nothing half-written stays behind.
#pragma once

#include "wintypes.h"

// False, with the reason in failure (GetOutputErrorText), when the file could not be written.
bool WriteReportFile(const CString& path, const CString& text, CString* failure = nullptr);
