// One running instance per user and session: the mutex "TessaroMutex" marks a running program, whose main
// window serves the endpoint "TessaroMainWndClass"; a second start asks that window to come to the front.
// Both names are taken through ipc::SessionScopedName, so sessions on two displays that share the fallback
// runtime folder each have their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ipc.h"

inline constexpr const char* kInstanceMutexName = "TessaroMutex";
inline constexpr const char* kMainWindowEndpoint = "TessaroMainWndClass";
inline constexpr const char* kActivateMessage = "Activate";
inline constexpr const char* kSiblingMutexName = "FenwrightMutex";
inline constexpr const char* kSiblingMessage = "WM_KLMB_UMBRELLA_MSG";
inline constexpr const char* kProjectSelectorEndpoint = "Varnu Project Selector";

// What lets a window come forward on the desktop: the window system gave it to the second start, which
// passes it on to the running instance with the request to come to the front.
struct ActivationToken {
  std::string xdgActivation;  // XDG_ACTIVATION_TOKEN (Wayland)
  std::string startupId;      // DESKTOP_STARTUP_ID (startup notification)
};
// Tokens longer than this, or holding anything but printable ASCII, are not passed on.
inline constexpr size_t kMaxActivationToken = 1024;

// The tokens of this process's environment, and their form inside the activation message and back.
ActivationToken ActivationTokenFromEnvironment();
std::string EncodeActivationToken(const ActivationToken& token);
ActivationToken DecodeActivationToken(const std::string& text);

// The files a second start hands to the running instance inside the activation message: absolute
// paths, one a line; a path holding a line feed is not passed on.
std::string EncodeActivationFiles(const std::vector<std::string>& files);
std::vector<std::string> DecodeActivationFiles(const std::string& text);

// True when this instance may run. With multiInstance set, always. Otherwise the instance mutex is
// taken (kept in *mutex until exit); when another instance runs, its main window is brought to the front
// (with this process's activation token, which this process then leaves to it), it is given the files to
// open, and the result is false. A running window on its way out (its exit question up, or closing) takes
// nothing: then the result is true and this start opens its own window, tokens and files included.
bool CheckSingleInstance(bool multiInstance, std::unique_ptr<ipc::NamedMutex>* mutex,
                         const std::vector<std::string>& files = {});

// Serves the main window endpoint: activate is called (on the endpoint's thread) with the second
// instance's token and files when it asks for the front, and answers whether the window takes them (false:
// it is on its way out, and the second start goes on to a window of its own). Null when the endpoint
// cannot be served.
using ActivateFn = std::function<bool(const ActivationToken&, const std::vector<std::string>& files)>;
std::unique_ptr<ipc::Endpoint> ServeMainWindowEndpoint(ActivateFn activate);
