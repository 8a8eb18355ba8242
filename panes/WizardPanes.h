// The project window's answers to the Assistant protocol: which of its windows show, the track row of a
// track and disc, the editor and the properties of a track.
#pragma once

void RegisterWizardPanes();
