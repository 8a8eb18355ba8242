// The "Recorder Information" sheet: four read-only pages (General, Driver, Capabilities, Other) over
// what the recording engine knows of a recorder.
#pragma once

#include <string>

#include "receng.h"

class QWidget;
class TPropertySheet;

// The sheet for a recorder (owned by the caller).
TPropertySheet* BuildRecorderInfoSheet(const _q9recengdevice* device, QWidget* parent);
void ShowRecorderInfo(const _q9recengdevice* device, QWidget* parent);
// Where a driver module is found: the program's folder, then the folders of PATH; empty when nowhere.
std::string FindDriverModule(const std::string& module);
