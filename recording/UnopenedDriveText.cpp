#include "UnopenedDriveText.h"

#include <cstring>

#include "RecorderTextIds.h"
#include "ResStrings.h"
#include "TextFormat.h"

CString UnopenedDriveText(const aspi::UnopenedDrive& drive) {
  const CString reason = std::strerror(drive.error);
  if (drive.group.empty()) return FormatPercentS(LoadResString(kIdsDriveNotOpened), {drive.path, reason});
  return FormatPercentS(LoadResString(kIdsDriveNotOpenedJoinGroup), {drive.path, reason, drive.group});
}
