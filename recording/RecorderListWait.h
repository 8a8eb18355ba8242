// A wait for a recorder list still read or answered, for what needs the chosen recorder before it came (a
// project's session import at start). The windows install the wait; they say so in a window with Cancel.
#pragma once

#include <functional>

void SetRecorderListWait(std::function<bool()> wait);
// True at once without a wait installed; false when the user gave up.
bool AwaitRecorderList();
