// Puts the project window into the lower pane of every main view that is built, and gives the New Project
// dialog the project type images.
#pragma once

void RegisterProjectWindow();
