// Type descriptions of the desktop's shared MIME database (globs2 and the per-type XML files), in the
// program's language where the database has one. Empty when unknown.
#pragma once

#include "wintypes.h"

CString DesktopTypeNameOfExtension(const CString& extension);  // without the dot, any case
CString DesktopTypeNameOfFolder();
