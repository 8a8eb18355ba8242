// libFuzzer target: any bytes as a recorded session starting at block 0 (the blocks of a disc image) are
// imported into the root of a data-disc tree as the session import reads a disc; every prompt takes its
// default answer. The tree is then laid out and freed.
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "FsEntry.h"
#include "FuzzScratch.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "SessionImport.h"
#include "lumvol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptedMessageService* messages = [] {
    FuzzScratch();
    SetResourceLanguage("en");
    AppSettingKeys();
    GetAppSettings().m_isoNames = 1;
    auto* service = new ScriptedMessageService;
    SetMessageService(service);
    return service;
  }();
  messages->Clear();
  if (IsoFmtInit(2048, 1) != 0) return 0;
  auto* root = new CFsDirEntry(nullptr, nullptr, nullptr);
  SessionImportRun run;
  run.read = [data, size](DWORD first, DWORD count, BYTE* out, DWORD* error) {
    const uint64_t from = uint64_t(first) * 2048, bytes = uint64_t(count) * 2048;
    std::memset(out, 0, size_t(bytes));
    if (from >= size) {
      *error = 0x30200;
      return false;
    }
    std::memcpy(out, data + from, size_t(std::min<uint64_t>(bytes, size - from)));
    return true;
  };
  run.sessionEnd = DWORD((size + 2047) / 2048);
  run.retries = 0;
  VOLREC* volume = nullptr;
  VIOLATION* violations = nullptr;
  IsoFmtGetVolume(&volume, &violations);
  run.volume = volume;
  if (CheckSessionPvd(run, TRUE, nullptr)) ImportSessionTree(run, root);
  IsoFmtLayout();
  delete root;
  IsoFmtReset();
  return 0;
}
