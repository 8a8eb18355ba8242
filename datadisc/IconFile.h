// The icons of an icon file (".ico") or of the resources of a Windows executable (PE), read with bounds:
// every size and offset is checked against the file, so a file that is cut short or lies about its sizes
// gives no icons and never a read outside it.
#pragma once

#include <vector>

#include "AutorunText.h"
#include "wintypes.h"

// Icon n of the result is the file's icon of index n (an icon file holds one; an executable one per icon
// group), each as the image closest to 32 × 32. FALSE when the file holds no readable icon.
BOOL ReadIconFile(const char* path, std::vector<AutorunIcon>& out);
// The same over bytes in memory.
BOOL ReadIconData(const BYTE* data, size_t size, std::vector<AutorunIcon>& out);
