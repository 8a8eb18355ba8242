// The data-disc tree behind the host callbacks AddTreeEntry and RemoveTreeEntry, which plug-ins use to
// build their folders in the project's data disc. Installed into the host services at start-up; the
// host calls them only while the project has a data-disc job.
#pragma once

#include "wintypes.h"

struct FileTreeEntry;

// The node of the entry that now stands for the record (a folder at the head of its parent's subfolders,
// a file at the end of its files, or the entry a twin record updates); null on failure.
FileTreeEntry* AddTreeEntryFromRecord(FileTreeEntry* record);
// 1 when the node's entry was removed, or for a Joliet node sharing its twin's data (nothing to do);
// 0 for a null node or one without an entry.
int RemoveTreeEntryByNode(FileTreeEntry* node);

// Sets the host services' tree entries and the host's file-access table (so that a plug-in that copies
// the table while the plug-ins are scanned gets the real one).
void InstallHostTreeCallbacks();
