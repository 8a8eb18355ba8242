#include "ScsiErrorMessage.h"

#include <mutex>

#include "AppMessages.h"
#include "MessageService.h"
#include "ResStrings.h"

namespace {
constexpr UINT kIdsUnknownScsiError = 569;  // "Unknown SCSI/IDE Error occured"
std::mutex g_scsiMessageLock;
ScsiErrorTranslator g_translator;
}  // namespace

void SetScsiErrorTranslator(ScsiErrorTranslator translator) {
  std::lock_guard<std::mutex> guard(g_scsiMessageLock);
  g_translator = std::move(translator);
}

bool HasScsiErrorTranslator() {
  std::lock_guard<std::mutex> guard(g_scsiMessageLock);
  return bool(g_translator);
}

CString ScsiErrorMessageText(DWORD errorCode, UINT messageId) {
  ScsiErrorTranslator translator;
  {
    std::lock_guard<std::mutex> guard(g_scsiMessageLock);
    translator = g_translator;
  }
  CString errorText;
  if (!translator || !translator(errorCode, errorText)) errorText = LoadResString(kIdsUnknownScsiError);
  if (messageId == 0) return errorText;
  return FormatMessageText(LoadResString(messageId), {errorText});
}

int ShowScsiErrorMessage(DWORD errorCode, UINT messageId, UINT type, UINT /*helpId: no per-box help*/) {
  return GetMessageService().Show({ScsiErrorMessageText(errorCode, messageId), GetAppName(), type});
}
