// The surroundings a picture renderer shows: a home of a plain user and files with fixed dates, so the
// pictures show neither this machine's folders nor the run's temporary ones, and are alike in every run.
#pragma once

#include <string>

namespace shots {

// Makes the renderer's home, points HOME at it, fixes the time zone (UTC) and the locale (C.UTF-8), and
// returns it. Called first in main, before any thread starts: the home is /home/robin in a mount namespace of
// the process's own (a file system in memory over /home, the machine's own entries of /home bound back into
// it), or, where the system allows no namespace, the folder `fallback` (made here; its path then shows in the
// file dialogs).
std::string MakeShotHome(const std::string& fallback);

// A folder where a disc shows mounted: /media/cdrom, made as the home is; else the folder `fallback`. Called
// after MakeShotHome.
std::string MakeMediaFolder(const std::string& fallback);

// Points the settings, data and runtime folders (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME,
// XDG_RUNTIME_DIR) at folders below `scratch` and writes the settings of a person who has started the program
// before: no New Project box and no tip at the start.
void UseScratchSettings(const std::string& scratch);

// Gives the file or folder, and everything below a folder, one fixed time (1 December 2026, 10:00 UTC).
void StampFixedTime(const std::string& path);

}  // namespace shots
