// Tells the user about settings files that could not be read and were moved aside, so that starting
// from the default settings never goes unexplained.
#pragma once

// One box for each settings file set aside since the last call: which file, and where the old one is.
void ReportSetAsideSettings();
