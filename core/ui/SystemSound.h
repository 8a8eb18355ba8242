// System sounds by their alias names ("SystemHand", "SystemExclamation", "SystemAsterisk"). Played
// asynchronously by the installed player; without one the display's bell rings.
#pragma once

#include <functional>
#include <string>

using SystemSoundPlayer = std::function<void(const std::string& alias)>;

// Installs a player (tests record the aliases); an empty function restores the bell.
void SetSystemSoundPlayer(SystemSoundPlayer player);
void PlaySystemSound(const std::string& alias);
