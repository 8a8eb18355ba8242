// The plug-in interface: the host callback table and the entry points a project-type plug-in exports.
// Plug-ins of this project and outside ones compile against this header (with ZebRecords.h and
// wintypes.h beside it); the host binds the entry points by these names.
//
// A plug-in is a shared library with the extension ".Q9L" in the program's folder. It exports the
// ZEB_ functions below with C linkage; ZEB_GetDllVersion must answer ZEB_DLL_VERSION. The required
// entries are ZEB_GetDllVersion, ZEB_GetPlugInfo, ZEB_Load, ZEB_Save, ZEB_New, ZEB_DragQuery,
// ZEB_DragDrop, ZEB_DragCancel, ZEB_GetTracks and ZEB_Build; a library without one is refused. Every
// other entry is optional.
#pragma once

#include "ZebRecords.h"
#include "wintypes.h"

class QWidget;
class CDragInfo;
struct FileTreeEntry;
struct IsoCallbacks;

inline constexpr int ZEB_DLL_VERSION = 8;

// Status of the recorder callbacks when no recorder is available.
inline constexpr DWORD ZEB_NO_RECORDER = 0x5000000;

// A plug-in's instance handle: the number it hands out from ZEB_New (saved in the project file).
using ZEB_INSTANCE = DWORD;

// The host callback table. The host keeps one for the whole run and never changes it.
struct ZEB_CALLBACKS {
  DWORD dwSize;  // sizeof(ZEB_CALLBACKS)
  void* (*AddTreeEntry)(FileTreeEntry* record);
  BOOL (*RemoveTreeEntry)(FileTreeEntry* record);
  int (*SetStatusText)(const char* text);
  void (*Reserved)();
  DWORD (*GetRecorderInfo)(void** out);
  DWORD (*GetDiscInfo)(void** out);
  BOOL (*SetModified)(BOOL modified);
  int (*GetTrackList)(ZEB_TRACKINFO** out, DWORD flags);
  struct IsoCallbacks* IsoCallbacks;  // data: the file-access table (copy it to replace entries)
  void (*SetInfoText)(const char* text);
  ZEB_HOSTINFO* (*GetHostInfo)();
  BOOL (*InsertTrack)(int* position, const char* typeId, CDragInfo* drop, ZEB_INSTANCE* outInstance);
  void (*RefreshTrackList)();
  // flags bit 0 set reads, clear writes.
  BOOL (*ImageSectorIO)(int track, DWORD sectorOffset, void* buffer, DWORD bytes, DWORD flags);
  int (*GetTrackItemState)(int disc, int track, int query, DWORD stateMask);
  BOOL (*ChangeProjectType)(const char* oldTypeId, const char* newTypeId);
};

// ZEB_NotifyFSOwner codes.
enum : int { ZEB_FSOWNER_ACTIVATED = 1, ZEB_FSOWNER_DEACTIVATED = 2, ZEB_FSOWNER_FILE_ACCESS = 3 };

// Init's answer for "no window".
#define ZEB_NO_WINDOW (reinterpret_cast<QWidget*>(intptr_t(-1)))

// Entry point types, in the order the host binds them.
extern "C" {
typedef int (*ZEB_GetDllVersion_t)();
typedef QWidget* (*ZEB_Init_t)(QWidget* mainWindow, QWidget* parent, ZEB_PLUGINFO* type, int creationMode);
typedef int (*ZEB_Exit_t)();
typedef int (*ZEB_Activate_t)(int value);
typedef int (*ZEB_Deactivate_t)();
typedef BOOL (*ZEB_Load_t)(const char* projectFile, int savedNumber);
typedef BOOL (*ZEB_Save_t)(const char* projectFile);
typedef ZEB_INSTANCE (*ZEB_New_t)();
typedef BOOL (*ZEB_DragQuery_t)(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d);
typedef BOOL (*ZEB_DragDrop_t)(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d);
typedef int (*ZEB_DragCancel_t)();
// Count in the low 16 bits; records null asks for the count only.
typedef DWORD (*ZEB_GetTracks_t)(ZEB_TRACKINFO* records, int firstTrackNumber);
typedef DWORD (*ZEB_PrepareBuild_t)(DWORD request);
typedef int (*ZEB_Build_t)(char** fileNames, int count, const char* workFolder, void* progress, DWORD flags);
typedef int (*ZEB_SetInstance_t)(ZEB_INSTANCE instance);
typedef int (*ZEB_Discard_t)();
typedef BOOL (*ZEB_PrepareWrite_t)(ZEB_TRACKINFO* track);
typedef DWORD (*ZEB_FillBuffer_t)(DWORD track, void* buffer, DWORD bytes);
typedef int (*ZEB_DeleteInstance_t)(ZEB_INSTANCE instance);
typedef int (*ZEB_SetCallbacks_t)(ZEB_CALLBACKS* callbacks);
typedef int (*ZEB_Notify_t)(int code, int value);
typedef int (*ZEB_ShowPropertiesDialog_t)(QWidget* parent, int value);
typedef ZEB_PLUGINFO* (*ZEB_GetPlugInfo_t)();
typedef int (*ZEB_GetMenu_t)(int value, LPARAM* out, int value2);
typedef int (*ZEB_OnTabulator_t)(int value, int always1);
typedef int (*ZEB_RefreshDisplay_t)();
typedef int (*ZEB_DoCmdUI_t)(void* cmdUI);
typedef int (*ZEB_BeginPrint_t)(LPARAM value);
typedef int (*ZEB_Print_t)(LPARAM value);
typedef int (*ZEB_EndPrint_t)();
typedef int (*ZEB_PreparePrinting_t)(LPARAM a, LPARAM b);
typedef LRESULT (*ZEB_NotifyFSOwner_t)(int code);
typedef int (*ZEB_QueryContextMenu_t)(LPARAM a, LPARAM b, LPARAM c, LPARAM d, LPARAM e, LPARAM f);
typedef int (*ZEB_DoContextCommand_t)(LPARAM a, LPARAM b, LPARAM c, LPARAM d);
typedef int (*ZEB_DiscPropertiesDialog_t)(int value);
}

// Plug-ins mark their entry points with ZEB_EXPORT.
#define ZEB_EXPORT extern "C" __attribute__((visibility("default")))
