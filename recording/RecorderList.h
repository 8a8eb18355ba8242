// The program's view of the recorders: the engine's list, the chosen recorders kept consistent with it,
// their display names with drive names, selection around each use, and the session manager that
// reserves recorders for this process. Warnings raised before the windows exist wait in a queue.
#pragma once

#include <functional>
#include <string>

#include "receng.h"
#include "wintypes.h"

// Reads the engine's recorder list (unless force, only once) and takes it: ReadRecorderListing and then
// TakeRecorderListing on the caller's thread.
BOOL RefreshRecorderList(BOOL force);
// The drives asked for the recorders they hold; any thread (the windows ask on a worker). The records
// are the engine's; the list in use stays until the listing is taken.
struct RecorderListing {
  _q9recengdevice* head = nullptr;
  int count = 0;
};
RecorderListing ReadRecorderListing();
// Makes the listing the list in use and keeps the chosen recorders consistent with it (the windows'
// thread); true when it holds a recorder.
BOOL TakeRecorderListing(const RecorderListing& listing);
// Whether a list was taken since the start (or the last ForgetRecorderList).
bool RecorderListRead();
_q9recengdevice* GetRecorderList();
_q9recengdevice* FindRecorder(DWORD packedId);
int IsRecorderChosen(const _q9recengdevice* device);
int SelectCurrentRecorder();
_q9recengdevice* DeselectRecorder();
_q9recengdevice* GetSelectedRecorder();
LONG GetDiscCapacity(LONG requiredNextWritable);
// The same for the disc in a listed recorder by packed id, the selection untouched (for a worker).
LONG GetRecorderDiscCapacity(DWORD recorderId, LONG requiredNextWritable);
// "E:" or "[1:3:0]" when the recorder has no drive letter.
std::string GetRecorderDriveName(const _q9recengdevice* device);
// The name a drive goes by wherever drives are listed: its device node for a real drive, else its letter
// ("E:"), else its address ("[1:3:0]").
std::string DriveNameOf(BYTE host, BYTE target, BYTE lun, char letter);
int FormatRecorderName(CString& out, const _q9recengdevice* device, int mode);
// The drive name of the first chosen recorder (the default one); empty when none is chosen or listed.
std::string DefaultRecorderDriveName();
// Drops the list (its records belong to the engine and go with its next listing) and what was learnt of its
// first recorder.
void ForgetRecorderList();

void InitSessionManager();
void ExitSessionManager();
BOOL ReserveRecorders(BOOL all);
int ReleaseRecorders();
std::string GetDriveLetterFromSCSIId(BYTE host, BYTE target, BYTE lun);
LONG GetSCSIIdForDriveLetter(char letter, LONG* host, LONG* target, LONG* lun);
std::string ListCdDrives();
const char* GetSessionManagerDllName();
// Called with true once recorders are reserved for a recording and with false when they are released.
void SetRecordingHoldHook(std::function<void(bool recording)> hook);
// Tests: the entry lookup of the session manager (null restores the library's own).
void SetSessionManagerResolver(std::function<void*(const std::string&)> resolver);

// Warnings raised before the application is up; shown in order once it is.
void QueueStartupWarning(const CString& text, const CString& caption, UINT type);
void ShowQueuedStartupWarnings();
// The warnings of the transports' opening at start (unopened drive nodes, unusable simulated recorders, a
// failed HVL opening) queued, each once; nothing while the opening is under way (a recorder list taken
// waited for it).
void QueueScsiStartWarnings();

// Start-up step: SCSI transports (opened aside), simulated recorders and the session manager; the recorder
// list is read when the application initialises.
void RegisterRecorderStep();
