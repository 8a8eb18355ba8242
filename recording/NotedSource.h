// The track file of a track image job and the disc image of a disc image job are the user's sources as
// the data disc's files are: noted when they are added (or their project read) and read only as noted.
#pragma once

#include <string>

#include "NotedFile.h"
#include "wintypes.h"

// Opens a noted source for reading through the one check every source passes (OpenNotedFile). -1 with
// refusal naming the file and why, as the data disc names a file it does not read; *swapped tells a file
// that is there but not the one noted (or reached through another user's link) from one that did not open.
int OpenNotedSource(const CString& path, const NotedFile& noted, CString& refusal, bool* swapped = nullptr);
