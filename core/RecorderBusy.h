// Process-wide flags of the recorder, set by the write operation and the disc-in-recorder dialog and read
// by the main window (device changes are ignored and suspend is refused while they are set).
#pragma once

#include <atomic>
#include <functional>

// The recorder is in use: device-change notices are swallowed.
extern std::atomic<bool> g_bDeviceBusy;
// A disc write is in progress: suspend queries are refused.
extern std::atomic<bool> g_bWriting;

// Sets g_bWriting and tells the installed hook (the main window holds off system sleep while writing).
void SetWritingInProgress(bool writing);
void SetWritingHook(std::function<void(bool writing)> hook);
