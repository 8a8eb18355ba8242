// The authoring script's file: written into a private folder made for this build inside the work folder,
// created exclusively (no link followed, mode 0600), and read back through the same descriptor, so nothing
// planted in a shared Temporary Files folder is written or read in its place. File and folder are removed
// once the script is read.
#pragma once

#include <string>

namespace vidora {

// Writes script as "kq7_Scr.tmp" and gives back what the file holds in readBack; false with a reason.
bool WriteScriptFile(const std::string& workFolder, const std::string& script, std::string& readBack,
                     std::string& error);

}  // namespace vidora
