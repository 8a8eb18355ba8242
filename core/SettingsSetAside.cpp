#include "SettingsSetAside.h"

#include "AppMessages.h"
#include "HiveStore.h"
#include "ResStrings.h"

namespace {

constexpr UINT kIdsSettingsSetAside = 6070050;

}  // namespace

void ReportSetAsideSettings() {
  for (const registry::SetAsideHive& hive : registry::TakeSetAsideHives()) {
    const CString text = FormatMessageText(LoadResString(kIdsSettingsSetAside), {hive.path, hive.aside});
    AppMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
  }
}
