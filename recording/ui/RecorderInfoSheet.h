// The "Recorder Information" sheet: four read-only pages (General, Driver, Capabilities, Other) over
// what the recording engine knows of a recorder; the Driver page names the engine's module and the
// system's device of the drive.
#pragma once

#include "receng.h"

class QWidget;
class TPropertySheet;

// The sheet for a recorder (owned by the caller).
TPropertySheet* BuildRecorderInfoSheet(const _q9recengdevice* device, QWidget* parent);
void ShowRecorderInfo(const _q9recengdevice* device, QWidget* parent);
