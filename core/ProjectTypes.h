// The project type list: the built-in data-disc types, the types of plug-ins, then the built-in disc
// image type "CDIMG" and track image type "RAW". Lookups and host-owned copies of type records.
#pragma once

#include "ZebRecords.h"

// Head of the type list (never null).
ZEB_PLUGINFO* GetProjectTypeList();
// The built-in data-disc chain "ISO9660" → "ISO9660MS" → "ISOUDF" → "HYBRID" → "BOOT" → "VLLAP".
ZEB_PLUGINFO* GetDataDiscProjectTypes();
// Replaces the display names and descriptions of the data-disc types by the texts of the string table
// (the program's language); run at start-up once the language is chosen.
void LoadDataDiscTypeTexts();
// Puts a chain of further types (plug-in types) in front of "CDIMG"; the records stay the caller's.
void InsertProjectTypes(ZEB_PLUGINFO* chain);
// Takes a chain put in by InsertProjectTypes out of the list again.
void RemoveProjectTypes(ZEB_PLUGINFO* chain);

// First enabled record from start (or the list head) on whose type id equals id without regard to case.
ZEB_PLUGINFO* FindProjectType(const char* id, ZEB_PLUGINFO* start = nullptr);
// First enabled record with that type code.
ZEB_PLUGINFO* FindProjectTypeByCode(WORD code);

// A new host-owned copy: flag PIF_HOSTCOPY added, next cleared, texts copied.
ZEB_PLUGINFO* CloneProjectType(const ZEB_PLUGINFO* record);
// Frees the host-owned records of a chain (static records stay).
void FreeTypeList(ZEB_PLUGINFO* head);
// The list the New Project dialog offers: clones of every type record in list order, the custom entry,
// the History entries, with their project MRU order (PlugMgr.cpp).
ZEB_PLUGINFO* BuildNewProjectList(ZEB_PLUGINFO* head);

// Data-disc type codes that count as present while a data-disc job exists.
bool IsDataDiscTypeCode(WORD code);

// A copy of a type record text on the heap (delete[]), null for null; type lists own their texts.
char* CopyTypeText(const char* text);
