// The one way from a worker thread to the GUI thread: the call blocks the worker until the GUI thread
// has run the function (the GUI thread is then in a modal loop that keeps serving the bridge).
// Without a GUI (tests, command-line use) the function runs on the calling thread.
#pragma once

#include <functional>

using GuiInvoker = std::function<void(const std::function<void()>&)>;

// Installed by the window build at start-up; the invoker must run fn on the GUI thread and return after.
void SetGuiInvoker(GuiInvoker invoker, std::function<bool()> isGuiThread);
void ClearGuiInvoker();
// Runs fn on the GUI thread and waits for it.
void RunOnGuiThread(const std::function<void()>& fn);
bool IsGuiThread();
// True only on the window thread of a program with windows (false without a GUI): where a call must not
// wait for a drive or the buses.
bool IsWindowThread();
