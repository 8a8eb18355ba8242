// The files around a write: the names of the track files a write builds, the Write Image Files question,
// and what stays after the write (kept track images, the project of kept images, the "CD_Images" entry).
#pragma once

#include "WriteJob.h"

class CTessaroDoc;

// Gives every track from the first one on that needs a file its image name and temporary name; marks
// the write's Write Image Files question as due. Throws CMyException (message 162) when a temporary
// name cannot be made.
void AssignTrackFileNames(WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table);
// Asks the Write Image Files question and takes its answers into the write and the settings. Throws
// a silent cancel on Cancel and message 462 when the window could not be shown.
void AskWriteImageFiles(WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table);
// Deletes the image files of the tracks from the first one on.
void DeleteTrackImageFiles(const WRITE_JOB_PARAM& p);
// Deletes the temporary files of the tracks from the first one on.
void DeleteTrackTempFiles(const WRITE_JOB_PARAM& p);

// Copies what the kept images' project reads of each record's option list and index table into the write.
void KeepTrackLists(WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table);
// Writes the project of kept track images named by the "Project File" setting: the header, the
// document's track list, one job line and one "[RAW …]" section per track (its options and index points
// from the write's own copies, KeepTrackLists). The file is written under a
// temporary name and takes its final name only when complete. FALSE when it could not be written.
BOOL WriteKeptImagesProject(const WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table, const CString& projectFile);

// The "CD_Images" value of a finished disc image: "<type name>,<disc type>,<description or ->".
CString CdImagesValue(const CString& typeName, int discType, const CString& description);
// Records a finished disc image under its path in the "CD_Images" section of "TESSARO.INI" (in the
// user's data folder, beside the CD log).
void RecordDiscImage(const CString& imagePath, const CString& value);
CString ProgramIniFile();
// The disc type number of a track table, as the track list reports it (879 + number names it).
int TrackTableDiscType(const ZEB_TRACKINFO* table, int count);
