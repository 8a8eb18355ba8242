// drvsetup's work: install the driver of an INF file for a hardware id (on the present devices that have
// it, or on a new root device), or remove every present device that has a hardware id.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wintypes.h"

namespace drvsetup {

// Exit codes of an install.
enum : int { kInstalled = 0, kInstalledRestart = 1, kInstallFailed = 2 };
// Exit codes of a removal.
enum : int { kRemoved = 0, kRemoveFailed = 1 };

// Splits a command line into at most four tokens: blanks and tabs separate, double quotes group blanks
// into a token and are removed; the fourth token is the rest of the line as it stands.
std::vector<std::string> SplitCommandLine(const std::string& line);

// Where the names of failing steps go (stderr unless replaced; the normal end of an enumeration,
// ERROR_NO_MORE_ITEMS, is not printed); returns 0.
int ReportSetupError(const std::string& step, DWORD error);
void SetReportSink(std::function<void(const std::string& text)> sink);

// TRUE when a present device lists the hardware id (compared exactly, case included); otherwise the
// error left by the walk (ERROR_NO_MORE_ITEMS when no device has it).
BOOL FindPresentDevice(const std::string& hardwareId, DWORD& error);
BOOL InstallRootDevice(const std::string& hardwareId, const std::string& infPath, bool& needsRestart,
                       DWORD& error);
int InstallDriver(const std::string& infPath, const std::string& hardwareId);
int RemoveDevices(const std::string& hardwareId);

// The whole program on its tokens; prints the usage and gives 2 without any.
int Run(const std::vector<std::string>& tokens);
// The usage text (also the answer to --help).
std::string UsageText();

}  // namespace drvsetup
