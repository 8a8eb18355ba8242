// Work on a worker thread under the modal progress window: the worker starts once the window exists,
// shows its percent and text there, sees the window's Cancel and ends the window when done. Without an
// installed window (tests, tools) the work runs to its end while the caller waits.
#pragma once

#include <atomic>
#include <functional>

#include "wintypes.h"

// Between steps of the work: the percent (-1 leaves it) and the text (empty leaves it) for the window.
// Answers false once the user cancelled.
using ProgressStep = std::function<bool(int percent, const CString& text)>;

// The work: it gets the steps and the window's cancel flag (set by Cancel) and answers its result.
using ProgressWork = std::function<BOOL(const ProgressStep& step, std::atomic<int>& cancel)>;

// Runs work under the window with that title and style; result receives what the work answered (FALSE
// when the window never came up). FALSE when no worker thread could be started.
BOOL RunUnderProgressWindow(const CString& title, int style, const ProgressWork& work, BOOL& result);
