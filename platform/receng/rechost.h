// What the program hands the engine at start-up: the loader of the engine's texts (their ids are the
// engine's, their wording lives in res/engine.<lang>.txt and joins the program's string tables) and the
// settings the engine reports. The engine includes nothing of the program.
#pragma once

#include <vector>

#include "wintypes.h"

// The text of an id with %1 … %9 replaced by the arguments, in the program's chosen language.
using EngineTextSource = CString (*)(UINT id, const std::vector<CString>& args);

// The program's settings the engine reads.
struct EngineSettings {
  CString driverModule;  // file name of the driver module named in the recorder details; empty: the default
};
using EngineSettingsSource = EngineSettings (*)();

// Set once at start-up. Without a text source the engine's texts are empty; without a settings source
// the defaults hold.
void Q9RE_SetTextSource(EngineTextSource source);
void Q9RE_SetSettingsSource(EngineSettingsSource source);

namespace receng {
CString Text(UINT id, const std::vector<CString>& args = {});
EngineSettings Settings();
}  // namespace receng
