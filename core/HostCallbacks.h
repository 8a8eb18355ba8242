// The host side of ZEB_CALLBACKS: one table for the whole run, handed to every job and plug-in. The
// entries that reach other modules (the data-disc tree, the recorder, the project window, the disc image
// being written, the main frame's status text) go through HostServices, which those modules fill in
// when they come up; an entry whose service is not there answers as for "none present".
#pragma once

#include <functional>

#include "ZebPlugin.h"
#include "wintypes.h"

struct HostServices {
  // The data-disc job's tree (called only while the project has a data-disc job).
  std::function<void*(FileTreeEntry* record)> addTreeEntry;
  std::function<BOOL(FileTreeEntry* record)> removeTreeEntry;
  // The main frame's status text (wParam, text) → the frame's answer.
  std::function<LRESULT(WPARAM wParam, const char* text)> setStatusText;
  // Recorder and disc information: 0 with *out set, else a status (ZEB_NO_RECORDER when none).
  std::function<DWORD(void** out)> getRecorderInfo;
  std::function<DWORD(void** out)> getDiscInfo;
  // The project window: caption / middle window header text, track state refresh, row state bits.
  std::function<void(const char* text)> setInfoText;
  std::function<void()> refreshTrackList;
  std::function<int(int disc, int track, int query, DWORD stateMask)> getTrackItemState;
  // Shows a project type's display name in the middle window header (no icon change).
  std::function<void(const char* text)> showTypeName;
  // The disc image the write pipeline is making: flags bit 0 reads, else writes.
  std::function<BOOL(int track, DWORD sectorOffset, void* buffer, DWORD bytes, DWORD flags)> imageSectorIO;
};

// The modules' services (fill in at start-up, before plug-ins run).
HostServices& GetHostServices();
// The file-access table handed out at offset IsoCallbacks (null until the data-disc module sets it).
void SetHostIsoCallbacks(IsoCallbacks* table);

// The one table (size field set, every entry filled).
ZEB_CALLBACKS* GetZebCallbacks();

// The host functions, in table order.
void* HostAddTreeEntry(FileTreeEntry* record);
BOOL HostRemoveTreeEntry(FileTreeEntry* record);
int HostSetStatusText(const char* text);
void HostReserved();
DWORD HostGetRecorderInfo(void** out);
DWORD HostGetDiscInfo(void** out);
BOOL HostSetModified(BOOL modified);
int HostGetTrackList(ZEB_TRACKINFO** out, DWORD flags);
void HostSetInfoText(const char* text);
ZEB_HOSTINFO* HostGetInfo();
BOOL HostInsertTrack(int* position, const char* typeId, CDragInfo* drop, ZEB_INSTANCE* outInstance);
void HostRefreshTrackList();
BOOL HostImageSectorIO(int track, DWORD sectorOffset, void* buffer, DWORD bytes, DWORD flags);
int HostGetTrackItemState(int disc, int track, int query, DWORD stateMask);
BOOL HostChangeProjectType(const char* oldTypeId, const char* newTypeId);

// The project window's "Refresh" command.
inline constexpr UINT ID_PROJECT_REFRESH = 32896;
