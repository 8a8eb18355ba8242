// The private folder of one album build: made (0700) inside the host's work folder, where the build's
// track images are written and from where each is moved to its target when the host asks for its track,
// so no other user who may write the work folder can reach their names. Removed with whatever is left
// in it when a new build starts, when the build fails and when the plug-in ends.
#pragma once

#include <string>

namespace vidora {

// Makes a new run folder in workFolder into folder (removing the one folder names first); false with
// error set when it cannot be made.
bool MakeRunFolder(const std::string& workFolder, std::string& folder, std::string& error);
// Removes the run folder and the files left in it; folder is emptied.
void DropRunFolder(std::string& folder);

}  // namespace vidora
