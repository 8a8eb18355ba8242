// The data-disc tree behind the host callbacks AddTreeEntry and RemoveTreeEntry, which plug-ins use to
// build their folders in the project's data disc. Installed into the host services at start-up; the
// host calls them only while the project has a data-disc job.
#pragma once

#include "wintypes.h"

struct FileTreeEntry;

// The node of the entry that now stands for the record; null on failure. Not available yet: every
// record is refused (null), so a plug-in sees the failure instead of a tree that lacks its entries.
FileTreeEntry* AddTreeEntryFromRecord(FileTreeEntry* record);
// 1 when the entry of the node was removed; not available yet: 0.
int RemoveTreeEntryByNode(FileTreeEntry* node);

// Sets the host services' tree entries and the host's file-access table (so that a plug-in that copies
// the table while the plug-ins are scanned gets the real one).
void InstallHostTreeCallbacks();
