// The title calls of the user-interface library the source browser makes: the titles of the audio CD
// in a drive (kept in the title store by the disc's CD database id), their edit dialog, and the look-up
// in the internet CD database through q9cddb beside the program. GUI thread only.
#pragma once

#include <vector>

#include "wintypes.h"

struct CddbSettings;

// The disc's title ("Artist / Title") for track 0, else that track's title. Non-zero when titles of the
// disc in the drive are stored.
int LoadObjTitle(CString& title, int adapter, int target, int track, int lun = 0);
// Every track's title at once (one table of contents read), in track order; the answer as above.
int LoadObjTitles(std::vector<CString>& titles, int adapter, int target, int lun = 0);
// Titles of media files are not kept: always 0.
int Z30_GetFileTitle(CString& title, const char* path);
// The edit dialog for the CD in the drive; non-zero when titles changed (and were stored).
int Z30_EditTitles(int adapter, int target, int lun = 0);
// No file format is written with titles: says so and answers 0.
int Z30_EditFileTitles(const char* path);
// Looks the CD in the drive up in the internet CD database and stores the titles found; mode 1 then
// shows the entry, mode 2 only stores it. Non-zero when titles changed.
enum : int { Z30_CDDB_DISC_INFO = 1, Z30_CDDB_SEARCH = 2 };
int Z30_Cddb(int adapter, int target, int mode, int lun = 0);

// Where q9cddb is loaded from (empty: the program's folder) and the connection settings handed to it
// (null: the library's own). For tests and bench programs.
void Z30_SetCddbLibraryFolder(const char* folder);
void Z30_SetCddbSettings(const CddbSettings* settings);
