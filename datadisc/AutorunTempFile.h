// The temporary file that holds a project's AUTORUN.INF text ("ARI" prefix, in the temporary folder).
#pragma once

#include "wintypes.h"

// Makes and registers a new one; empty when none could be made.
CString NewAutorunTempFile();
// Writes text to path through a new file beside it, so the old text stays whole when a write fails.
bool ReplaceAutorunFile(const char* path, const CString& text);
