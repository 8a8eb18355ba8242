// Tells the user once that the settings could not be saved (a settings folder that cannot be written, a
// full disk), so that lost changes never go unexplained. The error stream hears of every failure.
#pragma once

// Notes a failed write of the user's settings. Once the program's window has come up
// (EnableSettingsWriteNotice), the first failure of the run is told in a message box; one before that
// waits for it.
void NoteSettingsWriteFailure();
// From now on the notice may be shown; shows it at once for a failure noted before. True when shown.
bool EnableSettingsWriteNotice();
// Back to the state of a fresh start (for tests).
void ResetSettingsWriteNotice();
