// Small shared functions: the version record of a module, the operating system's identity, the processor
// of a further running instance, a few memory and sort helpers, and the builder of SCSI requests.
// (The window helpers - selected list items, point tests, read-only rich text - are in ui/WindowHelpers.h.)
#pragma once

#include <memory>
#include <vector>

#include "ScsiRequest.h"
#include "sysinfo.h"
#include "wintypes.h"

inline constexpr UINT kIdsVersionFormat = 579;  // "Version %u.%u%u.%03u"

// The version, the legal text and the description of one of our modules (each pointer may be null; the
// strings are emptied first). 0 when the module has no version record. Otherwise 1 for a pre-release
// build (the version then ends with " (Beta)") or when the legal text or the description was found.
BOOL GetModuleVersionInfo(const char* file, CString* version, CString* legal, CString* description);
// The version number alone ("1.00.000", " (Beta)" after it for a pre-release build), for texts that say
// "Version" themselves; empty when the module has no version record.
CString ModuleVersionNumber(const char* file);

// The operating system: id "LINUX", name the distribution's name (os-release PRETTY_NAME, else NAME,
// else the kernel's name), version "%lu.%lu.%lu" from the kernel release, extra the distribution's
// version text. Fields without an answer are left unchanged.
void GetOsVersionInfo(CString& id, CString& name, CString& version, CString* extra);
// The same from given answers (for tests).
void OsVersionFrom(const osinfo::KernelInfo* kernel, const osinfo::OsRelease* release, CString& id,
                   CString& name, CString& version, CString* extra);

// The processor for an instance when otherInstances others run: the k-th allowed processor with
// k = (count - 1) mod processors + 1 (a count of 0 counts as 1). -1 with fewer than two processors.
int ChooseInstanceProcessor(int otherInstances, const std::vector<int>& allowed);
// The number of other running instances (each holds its instance mark until it ends).
int CountRunningInstances();
// Marks this process as a running instance until it ends (once; later calls do nothing).
void MarkRunningInstance();
// Binds the process to the processor chosen by the number of other running instances. The caller skips
// it when "Multi Processor" is on.
void SetInstanceAffinity();

// Zero-filled memory (the first argument is ignored); free with GlobalFree.
void* GlobalAllocZero(UINT flags, DWORD bytes);
void* GlobalFree(void* memory);
// A new array holding the first count elements (at most the array's size).
std::unique_ptr<DWORD[]> CopyDWordArrayData(const std::vector<DWORD>& array, int count);
// Sort callback by descending item data: positive when the second is larger, negative when smaller.
int CompareItemDataDescending(LPARAM first, LPARAM second, LPARAM sortParam);

// Fills the request: address, direction, sense and data buffers, the CDB from the template (a length
// byte, then that many bytes) with the LUN ORed into bits 5-7 of byte 1; clears the status, the flags,
// the completion routine, the reserved words and the time-out; leaves the result and the description.
// A template longer than 16 bytes is refused: the CDB length becomes 0, which every transport refuses.
SCSI_REQUEST* InitScsiRequest(SCSI_REQUEST* request, const BYTE* cdbTemplate, BYTE hostAdapter, BYTE target,
                              BYTE lun, BYTE direction, BYTE* sense, WORD senseLength, void* data,
                              DWORD dataLength);
