/*
 * Turns a folder refusal recorded by privdir into an exclamation box, with one resource text for
 * shared folders and another for the user's own; each report takes the folder name first and
 * answers false without a box when that is empty.
 */
#include "SharedFolderNotice.h"

#include "AppMessages.h"
#include "PrivateFolder.h"
#include "ResStrings.h"
#include "TextFormat.h"

namespace {
constexpr UINT kIdsSharedFolderRefused = 6410000;
constexpr UINT kIdsOwnFolderRefused = 6410001;
}

bool ReportRefusedSharedFolder() {
  const std::string refused = privdir::TakeRefusedFolder();
  if (refused.empty()) return false;
  AppMessageBox(FormatPercentS(LoadResString(kIdsSharedFolderRefused), {refused}).c_str(), MB_OK | MB_ICONEXCLAMATION);
  return true;
}

CString OwnFolderRefusalText(const CString& folder) {
  return FormatPercentS(LoadResString(kIdsOwnFolderRefused), {folder});
}

bool ReportRefusedOwnFolder() {
  const std::string refused = privdir::TakeRefusedOwnFolder();
  if (refused.empty()) return false;
  AppMessageBox(OwnFolderRefusalText(refused).c_str(), MB_OK | MB_ICONEXCLAMATION);
  return true;
}
