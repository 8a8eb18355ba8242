// One running instance per user: the mutex "TessaroMutex" marks a running program, whose main window
// serves the endpoint "TessaroMainWndClass"; a second start asks that window to come to the front.
#pragma once

#include <functional>
#include <memory>

#include "ipc.h"

inline constexpr const char* kInstanceMutexName = "TessaroMutex";
inline constexpr const char* kMainWindowEndpoint = "TessaroMainWndClass";
inline constexpr const char* kActivateMessage = "Activate";
inline constexpr const char* kSiblingMutexName = "FenwrightMutex";
inline constexpr const char* kSiblingMessage = "WM_KLMB_UMBRELLA_MSG";
inline constexpr const char* kProjectSelectorEndpoint = "Varnu Project Selector";

// True when this instance may run. With multiInstance set, always. Otherwise the instance mutex is
// taken (kept in *mutex until exit); when another instance runs, its main window is brought to the front
// and the result is false.
bool CheckSingleInstance(bool multiInstance, std::unique_ptr<ipc::NamedMutex>* mutex);

// Serves the main window endpoint: activate is called (on the endpoint's thread) when a second instance
// asks for the front. Null when the endpoint cannot be served.
std::unique_ptr<ipc::Endpoint> ServeMainWindowEndpoint(std::function<void()> activate);
