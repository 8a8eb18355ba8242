// The CD-ROM emulator driver, when one shows itself on the SCSI bus as a CD-ROM drive: found once per
// run by INQUIRY, and asked to present an image file as its medium with a vendor-specific command.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include "LogText.h"
#include "wintypes.h"

// TRUE when the emulator is present; the bus is searched once, on the first caller's thread (the window
// thread's first call begins it on a worker instead), and later calls answer from that search. The search
// asks every target at once and goes on after a short wait without the drives still answering; the
// emulator answering after that is found by the later calls. While a
// search is under way on another thread, a worker waits for its answer; the window thread gets FALSE (not
// found yet) without waiting.
BOOL FindEmulator();
// Whether the search has been answered.
bool EmulatorSearched();
int GetEmulatorHostAdapter();  // -1 when absent
int GetEmulatorTarget();       // -1 when absent
// The result code of the last mount request.
DWORD GetEmulatorStatus();
// Mount requests: operation 2 a data-disc preview image, 3 a disc image file.
enum : int { EMULATOR_PREVIEW = 2, EMULATOR_DISC_IMAGE = 3 };
BOOL SendEmulatorRequest(const char* imagePath, int operation);
BOOL PreviewInEmulator(const char* imagePath);
BOOL LoadImageInEmulator(const char* imagePath);

// The emulator's drive from the session manager (its name: "E:" or a device node), empty when absent or
// unknown.
std::string GetEmulatorDriveLetter();
// Unlocks and ejects the emulator's medium through the SCSI layer; FALSE when that could not be done
// (a mount request goes out all the same).
BOOL EjectEmulatorMedium();

// Loads a disc image into the emulator with the messages of the outcome; TRUE when it took it.
BOOL LoadDiscImageIntoEmulator(const CString& imagePath);

// Whether an INQUIRY answer names the emulator (vendor and product compared without regard to case).
bool IsEmulatorInquiry(const BYTE* data, size_t length);
// Forgets the search so that the next FindEmulator searches again (tests).
void ForgetEmulatorSearch();
// Waits up to limit until no target is still answering the search (tests, before they take their drives
// away). True when none is.
bool AwaitEmulatorSearchAnswered(std::chrono::milliseconds limit);
