// The recording engine's texts and settings come from the program: its string tables and its settings.
// Part of tessaro_strings, so every program that carries the tables hands them over before main().
#include "AppSettings.h"
#include "ResStrings.h"
#include "rechost.h"

namespace {

CString EngineText(UINT id, const std::vector<CString>& args) {
  return args.empty() ? LoadResString(id) : FormatMessageText(LoadResString(id), args);
}

EngineSettings EngineSettingsNow() { return EngineSettings{GetAppSettings().m_mmcModule}; }

const bool kEngineHostSet = [] {
  Q9RE_SetTextSource(EngineText);
  Q9RE_SetSettingsSource(EngineSettingsNow);
  return true;
}();

}  // namespace
