// The panes' answers to the Assistant protocol: which of the source browser's and the project window's
// windows show, the track row of a track and disc, the editor, the disc properties and the properties of
// a track.
#pragma once

void RegisterWizardPanes();
