// Session import for the data-disc job: picks the disc and session in the chosen recorder, reads the
// session on a worker under the progress window and fixes the new session's start after it.
#pragma once

#include "wintypes.h"

class CCDJobFSys;
class CFsDirEntry;
struct _DISC_EX;

// Imports a session of the disc in the recorder into root (null: the job's root). tryDirect: the last
// data session of an open disc is taken without asking; otherwise the "CD in Recorder" step runs. joliet
// in: import the Joliet tree too; out: the session had one. saved (may be null): the system area went to
// systemAreaFile (may be null). TRUE when imported; on failure or cancel the tree is as it was.
BOOL ImportSession(CCDJobFSys& job, CFsDirEntry* root, const char* systemAreaFile, int* saved, int* joliet,
                   BOOL tryDirect);
// Imports the session of a dropped disc track (the record's start block names it; the record's layout
// holds no session number), Joliet included, the system area kept in a temporary file.
BOOL ImportSessionFromTrack(CCDJobFSys& job, DWORD trackStart);
// The session holding the track that starts at the block, 0 when none does.
int SessionOfTrack(const _DISC_EX* disc, DWORD trackStart);
// The editor's Import Session command: the project is kept in a copy, the session imported into an empty
// tree and the copy read back on top of it. TRUE when a session was imported.
BOOL ImportSessionCommand(CCDJobFSys& job);

// Reads count 2048-byte blocks from first through the engine's open read (SessionImportRun::read);
// false with the engine's error.
bool EngineRead(DWORD first, DWORD count, BYTE* out, DWORD* error);

// The session's blocks on a disc: [start, end) of its tracks; FALSE when the disc has no track of it.
BOOL FindSessionSpan(const _DISC_EX* disc, int session, DWORD& start, DWORD& end);
// The session of the disc's last data track, 0 when it has none.
int LastDataSession(const _DISC_EX* disc);
