// The "Recorder Information" sheet: four read-only pages (General, Driver, Capabilities, Other) over
// what the recording engine knows of a recorder; the Driver page names the engine's module and the
// system's device of the drive. The sheet shows at once: what the drive itself answers is asked on a
// worker of the sheet's and filled in when it came.
#pragma once

#include "receng.h"

#include <string>

class QWidget;
class TPropertySheet;

// The sheet for a recorder (owned by the caller); the Driver page names the running program as the
// engine's module.
TPropertySheet* BuildRecorderInfoSheet(const _q9recengdevice* device, QWidget* parent);
// The same naming module as the engine's file (its version record found by its file name).
TPropertySheet* BuildRecorderInfoSheet(const _q9recengdevice* device, QWidget* parent, const std::string& module);
// The drive's answer has been filled in.
bool RecorderInfoAnswered(const TPropertySheet* sheet);
void ShowRecorderInfo(const _q9recengdevice* device, QWidget* parent);
