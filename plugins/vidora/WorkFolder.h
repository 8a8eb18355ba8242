// The plug-in's temporary work (conversions, the authoring script, the build's track images) lives in the
// program's private folder of the run inside the chosen folder, reached through that folder's descriptor,
// so nobody who may write the chosen folder can rename it away and put something else at its name. Outside
// the program the plug-in makes such a folder of its own ("vidora-XXXXXX", 0700), kept open for the process
// and removed with the files in it when the process ends.
#pragma once

#include <string>

namespace vidora {

// The private folder inside chosen ("/proc/self/fd/<n>/" where the system offers it), with its trailing
// separator; a private folder given as chosen is its own. Empty when none can be made.
std::string PrivateWorkFolder(const std::string& chosen);
// The text with every name given through a private folder's descriptor given by the folder's real name:
// what the user is shown.
std::string ShownWorkNames(const std::string& text);
// The name a user gave back, a shown name again reached through its folder's descriptor.
std::string OpenedWorkName(const std::string& name);

}  // namespace vidora
