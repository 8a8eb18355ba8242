// libFuzzer target: any bytes as the directory of a recorded session: the first byte picks the form
// (bit 0 Joliet names, bit 1 UTF-16 names), the rest is read record by record as the session import reads
// a directory extent; each record becomes a previous-session entry of a root folder, then the tree is
// laid out and freed.
#include <cstdint>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "FsEntry.h"
#include "FuzzScratch.h"
#include "ResStrings.h"
#include "lumvol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    FuzzScratch();
    SetResourceLanguage("en");
    AppSettingKeys();
    GetAppSettings().m_isoNames = 1;
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const BOOL joliet = data[0] & 1;
  const int bits = (joliet ? FSR_JOLIET : FSR_ISO) | (data[0] & 2 ? FSR_UTF16 : 0);
  const BYTE* records = data + 1;
  const size_t bytes = size - 1;
  if (IsoFmtInit(2048, 1) != 0) return 0;
  auto* root = new CFsDirEntry(nullptr, nullptr, nullptr);
  for (size_t at = 0; at < bytes;) {
    const size_t length = FsDirRecordLength(records + at, bytes - at);
    if (length == 0) {  // no record here: the rest of the block is padding
      at = (at / 2048 + 1) * 2048;
      continue;
    }
    const BYTE* record = records + at;
    at += length;
    if (record[32] == 1 && record[33] <= 1) continue;  // "." and ".."
    if (record[25] & 2) {
      new CFsDirEntry(record, length, root, joliet, bits);
    } else {
      auto* file = new CFsFileEntry(record, length, root, joliet, bits);
      root->AddFile(file, FALSE);
      file->GetSystemUse(joliet);
      file->GetIsoName();
      file->GetJolietName();
    }
  }
  IsoFmtLayout();
  delete root;
  IsoFmtReset();
  return 0;
}
