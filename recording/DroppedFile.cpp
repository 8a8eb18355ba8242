#include "DroppedFile.h"

#include <cstring>

BOOL OneDroppedFile(const void* payload, CString& path, BOOL* isFolder, WORD* classes) {
  const auto* drag = static_cast<const CDragInfo*>(payload);
  if (!drag || drag->Kind() != DRAG_KIND_FILES || drag->Remaining() != 1) return FALSE;
  WIN32_FIND_DATA record;
  if (!drag->GetFile(record, 0)) return FALSE;
  const CString name(record.cFileName, strnlen(record.cFileName, sizeof record.cFileName));
  if (name.empty()) return FALSE;
  const CString origin = drag->Origin();
  if (name[0] == '/' || origin.empty()) {
    path = name;
  } else {
    path = origin.back() == '/' ? origin + name : origin + "/" + name;
  }
  if (isFolder) *isFolder = (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (classes) *classes = drag->RemainingClasses();
  return TRUE;
}
