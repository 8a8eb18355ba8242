#include "ProjectTypes.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "ResStrings.h"

namespace {

ZEB_PLUGINFO MakeType(const char* id, const char* name, const char* description, WORD code, DWORD flags,
                      DWORD dropMask, DWORD combination, DWORD imageIndex, DWORD trackMode, WORD category) {
  ZEB_PLUGINFO r;
  std::memset(static_cast<void*>(&r), 0, sizeof(r));
  std::strncpy(r.szTypeId, id, sizeof(r.szTypeId) - 1);
  std::strncpy(r.szDisplayName, name, sizeof(r.szDisplayName) - 1);
  r.pszDescription = const_cast<char*>(description);
  r.wTypeCode = code;
  r.dwFlags = flags;
  r.dwDropMask = dropMask;
  r.dwCombination = combination;
  r.dwImageIndex = imageIndex;
  r.dwDefaultTrackMode = trackMode;
  r.wCategory = category;
  r.bEnabled = 1;
  return r;
}

struct BuiltInTypes {
  ZEB_PLUGINFO dataDisc[6];
  ZEB_PLUGINFO image;
  ZEB_PLUGINFO raw;

  BuiltInTypes()
      : dataDisc{
            MakeType("ISO9660", "Data CD-ROM",
                     "Creates a CD-ROM file system according to ISO9660 and Joliet specifications.", 1,
                     0x0800000B, 0x0E08, 0x2, 3, 1, PCAT_DATA),
            MakeType("ISO9660MS", "Append Data Session",
                     "Continues a mulitsession recording of a data CD. Automatically imports last session "
                     "of a disc in the recorder.",
                     17, 0x0800000B, 0x4C08, 0, 10, 3, PCAT_DATA),
            MakeType("ISOUDF", "UDF - CD/DVD", "Creates a CD-ROM file system with UDF (for DVD)", 21,
                     0x0800000D, 0x0E08, 0x2, 15, 1, PCAT_DATA),
            MakeType("HYBRID", "PC + Mac (HFS) Data-CD",
                     "Creates a CD-ROM file system including shared data from a Mac HFS volume", 8,
                     0x08000008, 0x2280, 0x2, 13, 1, PCAT_DATA),
            MakeType("BOOT", "Bootable CD",
                     "CD-ROM (ISO9660/Joliet), with additional boot disk image. Makes a CD-ROM that a "
                     "computer can boot from.",
                     12, 0x08000009, 0x4C08, 0, 14, 1, PCAT_DATA),
            MakeType("VLLAP", "Layerlap Data CD",
                     "Data Layerlap\nCreates a series of Data CDs for an amount of data exceeding the "
                     "capacity of a single disc.",
                     22, 0x18000008, 0x0E08, 0, 3, 1, PCAT_DATA),
        },
        image(MakeType("CDIMG", "CD Image", nullptr, 23, 0x1200000B, 0x8000, 0, 23, 0xFFFF, PCAT_COPY)),
        raw(MakeType("RAW", "Track Image", nullptr, 6, 0xF, 0x1000, 0x3, 4, 0xFFFF, PCAT_OTHER)) {
    for (int i = 0; i < 5; ++i) dataDisc[i].pNext = &dataDisc[i + 1];
    dataDisc[5].pNext = &image;
    image.pNext = &raw;
  }
};

BuiltInTypes& Types() {
  static BuiltInTypes types;
  return types;
}

}  // namespace

char* CopyTypeText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

void LoadDataDiscTypeTexts() {
  struct TextIds {
    UINT name, description;
  };
  static constexpr TextIds kIds[6] = {{918, 1113}, {919, 1114}, {1012, 1014}, {1013, 1015}, {1032, 1033}, {1087, 1088}};
  static std::string descriptions[6];  // the records point at these for the whole run
  for (int i = 0; i < 6; ++i) {
    ZEB_PLUGINFO& r = Types().dataDisc[i];
    const CString name = LoadResString(kIds[i].name);
    if (!name.empty()) {
      std::memset(r.szDisplayName, 0, sizeof(r.szDisplayName));
      std::strncpy(r.szDisplayName, name.c_str(), sizeof(r.szDisplayName) - 1);
    }
    const CString description = LoadResString(kIds[i].description);
    if (!description.empty()) {
      descriptions[i] = description;
      r.pszDescription = descriptions[i].data();
    }
  }
}

ZEB_PLUGINFO* GetProjectTypeList() { return &Types().dataDisc[0]; }
ZEB_PLUGINFO* GetDataDiscProjectTypes() { return &Types().dataDisc[0]; }

void InsertProjectTypes(ZEB_PLUGINFO* chain) {
  if (!chain) return;
  ZEB_PLUGINFO* before = GetProjectTypeList();
  while (before->pNext != &Types().image) before = before->pNext;
  ZEB_PLUGINFO* last = chain;
  while (last->pNext) last = last->pNext;
  last->pNext = before->pNext;
  before->pNext = chain;
}

void RemoveProjectTypes(ZEB_PLUGINFO* chain) {
  if (!chain) return;
  ZEB_PLUGINFO* last = chain;
  while (last->pNext && last->pNext != &Types().image) last = last->pNext;
  for (ZEB_PLUGINFO* p = GetProjectTypeList(); p; p = p->pNext) {
    if (p->pNext == chain) {
      p->pNext = last->pNext;
      last->pNext = nullptr;
      return;
    }
  }
}

ZEB_PLUGINFO* FindProjectType(const char* id, ZEB_PLUGINFO* start) {
  if (!id) return nullptr;
  for (ZEB_PLUGINFO* p = start ? start : GetProjectTypeList(); p; p = p->pNext)
    if (p->bEnabled && strcasecmp(p->szTypeId, id) == 0) return p;
  return nullptr;
}

ZEB_PLUGINFO* FindProjectTypeByCode(WORD code) {
  for (ZEB_PLUGINFO* p = GetProjectTypeList(); p; p = p->pNext)
    if (p->bEnabled && p->wTypeCode == code) return p;
  return nullptr;
}

ZEB_PLUGINFO* CloneProjectType(const ZEB_PLUGINFO* record) {
  auto* copy = new ZEB_PLUGINFO(*record);
  copy->dwFlags |= PIF_HOSTCOPY;
  copy->pNext = nullptr;
  copy->pszHistoryFile = (record->dwFlags & (PIF_TEMPLATE | PIF_HISTORY)) ? CopyTypeText(record->pszHistoryFile)
                                                                          : nullptr;
  copy->pszDescription = CopyTypeText(record->pszDescription);
  copy->dwDescriptionFlags = copy->pszDescription ? DWORD(PID_DESCRIPTION_OWNED) : DWORD(0);
  return copy;
}

void FreeTypeList(ZEB_PLUGINFO* head) {
  while (head) {
    ZEB_PLUGINFO* next = head->pNext;
    if (head->dwFlags & PIF_HOSTCOPY) {
      if (head->dwFlags & (PIF_TEMPLATE | PIF_HISTORY)) delete[] head->pszHistoryFile;
      if (head->dwDescriptionFlags & PID_DESCRIPTION_OWNED) delete[] head->pszDescription;
      delete head;
    }
    head = next;
  }
}

bool IsDataDiscTypeCode(WORD code) {
  return code == 1 || code == 8 || code == 12 || code == 17 || code == 21;
}
