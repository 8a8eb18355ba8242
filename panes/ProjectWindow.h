// Puts the project window into the lower pane of every main view that is built, gives the New Project
// dialog the project type images and Help the page of the user guide for what the window shows.
#pragma once

#include <string>

void RegisterProjectWindow();
// The user guide's page for a project type's view (by type code; the index for a type it has none for).
std::string HelpTopicForType(int typeCode);
// The user guide's page for a view state of the project window; typeCode is the type of the job shown in
// the editor views.
std::string HelpTopicForView(int viewState, int typeCode);
