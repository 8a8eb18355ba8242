#include "NewTrackTypes.h"

#include "DragInfo.h"
#include "ProjectTypes.h"
#include "TessaroDoc.h"

ZEB_TRACKINFO TrialTrackRecord(const ZEB_PLUGINFO& type, bool firstLast) {
  ZEB_TRACKINFO record;
  InitTrackRecord(&record);
  record.wTrackMode = WORD(type.dwDefaultTrackMode & 0xFFFF);
  if (type.dwFlags & PIF_TRACK_SESSION) record.dwFlags |= TF_SESSION;
  if (firstLast && (type.dwFlags & PIF_TRACK_FIRST)) record.dwFlags |= TF_FIRSTJOB;
  if (firstLast && (type.dwFlags & PIF_TRACK_LAST)) record.dwFlags |= TF_LASTJOB;
  return record;
}

bool TypeFitsAt(CTessaroDoc& doc, ZEB_PLUGINFO* type, int position, const CDragInfo* payload, bool firstLast) {
  if (!type || !type->bEnabled) return false;
  if (payload && !TypeAcceptsPayload(*payload, *type)) return false;
  if (!doc.CanAddProjectType(type)) return false;
  ZEB_TRACKINFO record = TrialTrackRecord(*type, firstLast);
  return doc.CanInsertTrack(&record, position);
}

std::vector<ZEB_PLUGINFO*> TypesToTry(CTessaroDoc& doc) {
  if (doc.m_pProjectType && doc.Jobs().empty()) return {doc.m_pProjectType};
  std::vector<ZEB_PLUGINFO*> types;
  for (ZEB_PLUGINFO* type = GetProjectTypeList(); type; type = type->pNext)
    if (type->bEnabled) types.push_back(type);
  return types;
}
