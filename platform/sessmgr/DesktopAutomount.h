// The desktop's automount of inserted media, held off while the program records. Only a desktop that
// offers the switch is touched (GNOME's "org.gnome.desktop.media-handling automount", through gsettings
// on the user's session bus); elsewhere nothing changes.
#pragma once

namespace sessmgr {

// Switches automount off when it is on; true when it was switched (and must be restored).
bool HoldDesktopAutomount();
// Switches automount on again after a hold that switched it.
void RestoreDesktopAutomount();

}  // namespace sessmgr
