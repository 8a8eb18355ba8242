#include "SharedFolderNotice.h"

#include "AppMessages.h"
#include "MessageService.h"
#include "PrivateFolder.h"
#include "ResStrings.h"
#include "TextFormat.h"

namespace {
constexpr UINT kIdsSharedFolderRefused = 6410000;
}

bool ReportRefusedSharedFolder() {
  const std::string refused = privdir::TakeRefusedFolder();
  if (refused.empty()) return false;
  MessageRequest request;
  request.text = FormatPercentS(LoadResString(kIdsSharedFolderRefused), {refused});
  request.caption = GetAppName();
  request.type = MB_OK | MB_ICONEXCLAMATION;
  GetMessageService().Show(request);
  return true;
}
