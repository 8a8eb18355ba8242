// The text and settings sources the program sets at start-up.
#include <atomic>

#include "rechost.h"

namespace {

std::atomic<EngineTextSource> textSource{nullptr};
std::atomic<EngineSettingsSource> settingsSource{nullptr};

}  // namespace

void Q9RE_SetTextSource(EngineTextSource source) { textSource = source; }
void Q9RE_SetSettingsSource(EngineSettingsSource source) { settingsSource = source; }

namespace receng {

CString Text(UINT id, const std::vector<CString>& args) {
  const EngineTextSource source = textSource;
  return source ? source(id, args) : CString();
}

EngineSettings Settings() {
  const EngineSettingsSource source = settingsSource;
  return source ? source() : EngineSettings{};
}

}  // namespace receng
