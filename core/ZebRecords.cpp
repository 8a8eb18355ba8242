#include "ZebRecords.h"

#include <cstring>

#include "ResStrings.h"

namespace {

constexpr ZEB_HOSTINFO kHostInfo = {sizeof(ZEB_HOSTINFO), 0xFFFFFFFFu, {5, 0, 4, 850}};

struct DataMode {
  DWORD bytes;
  UINT textId;
};
// Mode 2 is Mode 2 Form 2 user data: 2324 bytes per block.
constexpr DataMode kDataModes[10] = {
    {2048, 709}, {2056, 710}, {2324, 711}, {2332, 712}, {2336, 713},
    {2340, 714}, {2352, 717}, {2352, 718}, {2352, 715}, {2352, 716},
};
constexpr UINT IDS_UNKNOWN = 235;

}  // namespace

const ZEB_HOSTINFO* GetHostInfo() { return &kHostInfo; }

const char* GetTrackModeName(UINT trackMode) {
  switch (trackMode) {
    case TM_CDDA: return "CD-DA";
    case TM_CDROM: return "CD-ROM";
    case TM_CDROMXA: return "CD-ROM/XA";
    case TM_CDXA: return "CD-XA";
    case TM_CDI: return "CD-i";
    default: return "";
  }
}

CString GetDataModeName(UINT dataMode) {
  return LoadResString(dataMode < 10 ? kDataModes[dataMode].textId : IDS_UNKNOWN);
}

int GetCdMode(UINT trackMode) {
  switch (trackMode) {
    case TM_CDROM: return 1;
    case TM_CDROMXA:
    case TM_CDXA:
    case TM_CDI: return 2;
    default: return 0;
  }
}

DWORD GetDataModeBlockSize(UINT dataMode) { return dataMode < 10 ? kDataModes[dataMode].bytes : 0; }

void InitTrackRecord(ZEB_TRACKINFO* record) {
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  record->wSize = sizeof(ZEB_TRACKINFO);
}
