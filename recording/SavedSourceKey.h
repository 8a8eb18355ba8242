// The identity of an image job's file kept in its project section: "Source=<device> <inode> <noted at>",
// written before the "File=" line. Projects saved before have no such key (and older readers skip it).
#pragma once

#include "NotedFile.h"
#include "wintypes.h"

// The key's line for noted, ended by CR LF; empty where nothing was noted.
CString SavedSourceLine(const NotedFile& noted);
// Reads the value of a "Source=" key; false where it is malformed (then nothing was saved).
bool ParseSavedSource(const CString& value, NotedFile& saved);

// What a job keeps noted for path once its project is read. Without a saved identity: the file the path
// leads to now (as a data disc read from a project without identities notes its files). With one: that file
// where it is the saved one (its inode: device numbers may change after a restart) or a regular file of the
// user's own saved since the saved noting (which stays the earlier time); else the saved identity stays
// noted, so the file found is refused, by name, wherever it is opened. *replaced tells the last case.
NotedFile NoteSavedSource(const CString& path, const NotedFile* saved, bool* replaced = nullptr);
