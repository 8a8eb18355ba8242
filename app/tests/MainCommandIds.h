// Command ids of the main window that the program's tests send.
#pragma once

#include "wintypes.h"

constexpr UINT kIdAppExit = 57665;    // File > Exit
constexpr UINT kIdAssistant = 32921;  // the Assistant
