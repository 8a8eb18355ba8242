#include "UnopenedDriveText.h"

#include <cstring>

#include "RecordPaneTextIds.h"
#include "RecorderTextIds.h"
#include "ResStrings.h"
#include "TextFormat.h"

CString UnopenedDriveText(const aspi::UnopenedDrive& drive) {
  const CString reason = std::strerror(drive.error);
  if (drive.group.empty()) return FormatPercentS(LoadResString(kIdsDriveNotOpened), {drive.path, reason});
  return FormatPercentS(LoadResString(kIdsDriveNotOpenedJoinGroup), {drive.path, reason, drive.group});
}

CString NoRecorderText() {
  CString text = LoadResString(IDS_RP_NO_RECORDER);
  for (const aspi::UnopenedDrive& drive : aspi::UnopenedDrives()) text += "\n\n" + UnopenedDriveText(drive);
  return text;
}

CString LookingForRecordersText() { return LoadResString(IDS_RP_LOOKING); }
