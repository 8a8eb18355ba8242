// The desktop's automount of inserted media, held off while the program records. Only a desktop that
// offers the switch is touched (GNOME's "org.gnome.desktop.media-handling automount", through gsettings
// on the user's session bus); elsewhere nothing changes. While it is held a marker file names the holding
// process, so a program that ended without restoring it (a crash during a recording) is made good by the
// next start.
#pragma once

#include <string>

namespace sessmgr {

// Where the marker lives (a file in the user's private state folder); none is kept before this is set.
void SetDesktopAutomountMarker(const std::string& path);
// Switches automount off when it is on; true when it was switched (and must be restored).
bool HoldDesktopAutomount();
// Switches automount on again after a hold that switched it.
void RestoreDesktopAutomount();
// At start: a marker left by a process that is no longer running switches automount on again and goes;
// true when it did. A marker of a running program (another instance recording) is left alone.
bool RecoverDesktopAutomount();

}  // namespace sessmgr
