// Puts the project window into the lower pane of every main view that is built.
#pragma once

void RegisterProjectWindow();
