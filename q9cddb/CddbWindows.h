// The library's windows: the settings sheet, the proxy password prompt and the status dialog of the
// site list. Each runs on the GUI thread; a worker reaches them through a blocking queued call.
#pragma once

#include <string>

#include "q9cddb.h"

class QDialog;
class QWidget;

namespace q9cddb {

// The settings sheet on a copy of the settings (not yet shown); OK takes the page into the copy.
QDialog* MakeSettingsSheet(QWidget* parent, CddbSettings& copy);
// The hooks the windows give (installed when the library loads).
void InstallWindowHooks();

}  // namespace q9cddb
