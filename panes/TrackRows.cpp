#include "TrackRows.h"

#include <cstring>
#include <string>

#include "PaneTextIds.h"
#include "PlugMgr.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TextFormat.h"

namespace {

// A number with at least the given digits, leading zeros filling the rest.
CString ZeroPadded(unsigned value, size_t digits) {
  CString text = std::to_string(value);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

CString TypeName(const ZEB_PLUGINFO* type) { return type ? CString(type->szDisplayName) : CString(); }

// The record's name option, else the display name of its job's project type.
CString TrackTitle(const ZEB_TRACKINFO& record) {
  for (const ZEB_TRACKOPTION* option = record.pOptions; option; option = option->pNext)
    if (option->dwKind == TOK_NAME) return GetTrackOptionName(option);
  return TypeName(record.pTypeInfo ? record.pTypeInfo : record.pJob ? record.pJob->m_pTypeInfo : nullptr);
}

void ApplyPositionOptions(const ZEB_TRACKINFO& record, TrackRowsResult& out) {
  for (const ZEB_TRACKOPTION* option = record.pOptions; option; option = option->pNext) {
    if (option->dwKind != TOK_WRITE_POSITION) continue;
    out.writePosition = option->position.dwPosition;
    if (option->position.dwLeadOut) out.meterSize = option->position.dwLeadOut;
  }
}

// Columns 1 to 8 of a record.
void FillColumns(TrackRow& row, const ZEB_TRACKINFO& record) {
  row.texts[1] = std::to_string(unsigned(row.disc));
  row.texts[2] = std::to_string(unsigned(row.session));
  row.texts[3] = ZeroPadded(unsigned(row.jobNumber), 2);
  row.texts[4] = GetTrackModeName(record.wTrackMode);
  row.texts[5] = TrackFlagsText(record);
  row.texts[6] = record.szISRC[0] ? CString(record.szISRC, strnlen(record.szISRC, sizeof record.szISRC))
                                  : LoadResString(IDS_NOT_AVAILABLE);
  row.texts[7] = (record.dwFlags & TF_PREGAP) ? TrackTimeText(record.dwPregap) : CString();
  if (record.dwLength == 0 || record.dwLength == kUnknownLength)
    row.texts[8] = LoadResString(IDS_TIME_UNKNOWN);
  else
    row.texts[8] = CString((record.dwFlags & TF_UNKNOWNLEN) ? "~" : "") + TrackTimeText(record.dwLength);
}

int LayoutOfMode(DWORD mode) {
  switch (mode) {
    case 0: return 0;
    case 1: return 1;
    case 2:
    case 3: return 3;
    case 4: return 7;
    default: return -1;
  }
}

int NextLayout(int layout, const ZEB_TRACKINFO& record, bool first) {
  if (record.dwFlags & TF_PREEMP) return 9;
  if (record.dwFlags & TF_NEWDISC) return 7;
  WORD m = record.wTrackMode;
  if (first) return m == 1 ? 1 : m == 0 ? 0 : 3;
  if (m == 0) return layout == 1 ? 2 : layout == 3 ? 4 : layout;
  if (m == 1) return 1;
  if (m == 4) return 7;
  return 3;
}

}  // namespace

CString TrackTimeText(DWORD blocks) {
  CString out;
  return FormatBlockTime(out, blocks, TRUE);
}

CString TrackFlagsText(const ZEB_TRACKINFO& record) {
  CString flags;
  if (record.dwFlags & TF_OTF) flags += 'O';
  if (record.dwFlags & TF_PREEMP) flags += 'P';
  if (record.dwFlags & TF_COPYPR) flags += 'C';
  if (record.wIndexCount) flags += 'I';
  return flags;
}

int TrackStateImage(DWORD flags) {
  switch (flags & TF_COLOR_MASK) {
    case 0x20000: return 1;
    case TF_RED: return 2;
    case TF_YELLOW: return 3;
    default: return 0;
  }
}

TrackRowsResult BuildTrackRows(const CTessaroDoc& doc, ZEB_TRACKINFO* table, int count) {
  TrackRowsResult out;
  const ZEB_PLUGINFO* projectType = doc.m_pProjectType;
  const ZEB_TRACKINFO* head = doc.m_pMainTrack;
  if (projectType && (count == 0 || (head && (head->dwFlags & (TF_MAIN1 | TF_MAIN2))))) {
    TrackRow header;
    header.texts[0] = TypeName(projectType);
    header.image = GetProjectTypeImage(projectType);
    header.stateImage = kHeaderStateImage;
    out.rows.push_back(header);
  }
  if (count <= 0 || !table) {
    out.writable = false;
    if (projectType) out.layoutIndicator = LayoutOfMode(projectType->dwDefaultTrackMode & 0xFFFF);
    return out;
  }

  CCDJob* dataDisc = GetDataDiscJob();
  int jobNumber = 0, disc = 1, session = 1, trackOnDisc = 0, trackInJob = 0, recordInJob = -1;
  const CCDJob* previousJob = nullptr;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    ZEB_TRACKINFO& record = table[i];
    if (i == 0 || record.pJob != previousJob) {
      ++jobNumber;
      trackInJob = 0;
      recordInJob = -1;
      previousJob = record.pJob;
    }
    ++recordInJob;
    if (record.dwFlags & TF_LEADIN) continue;
    ++trackInJob;
    if (record.dwFlags & TF_NEWDISC) {
      ++disc;
      trackOnDisc = 0;
      session = 1;
    }
    ++trackOnDisc;
    ApplyPositionOptions(record, out);
    out.layoutIndicator = NextLayout(out.layoutIndicator, record, first);
    first = false;
    if ((record.dwFlags & TF_COLOR_MASK) == TF_RED) out.writable = false;
    if (record.dwFlags & TF_SESSION) ++session;

    const bool fileSystem = dataDisc && (record.dwFlags & TF_FILESYS);
    bool mainRow = true;
    if (fileSystem && projectType && record.pTypeInfo == projectType) {
      const DWORD f = record.dwFlags;
      if (f & (TF_MAIN1 | TF_MAIN2)) mainRow = false;
      if ((f & TF_NOWINDOW) && !(f & (TF_MAIN1 | TF_MAIN2 | TF_HASPROPS))) mainRow = false;
    }
    TrackRow row;
    row.job = record.pJob;
    row.jobNumber = jobNumber;
    row.record = &record;
    row.flags = record.dwFlags;
    row.trackOnDisc = trackOnDisc;
    row.trackInJob = trackInJob;
    row.recordInJob = recordInJob;
    row.tableIndex = i;
    row.disc = disc;
    row.session = session;
    row.key = reinterpret_cast<intptr_t>(record.pJob) + trackInJob;
    row.image = GetProjectTypeImage(record.pTypeInfo);
    row.stateImage = TrackStateImage(record.dwFlags);
    row.texts[0] = ZeroPadded(unsigned(trackOnDisc), 2) + ": " + TrackTitle(record);
    FillColumns(row, record);
    if (mainRow) out.rows.push_back(row);

    if (fileSystem) {
      ZEB_TRACKINFO own;
      InitTrackRecord(&own);
      dataDisc->GetTracks(&own, dataDisc->m_nFirstTrackNumber);
      ApplyPositionOptions(own, out);
      if ((own.dwFlags & TF_COLOR_MASK) == TF_RED) out.writable = false;
      TrackRow more = row;
      more.job = dataDisc;
      more.continuation = true;
      more.key = reinterpret_cast<intptr_t>(dataDisc) + 1;
      more.stateImage = TrackStateImage(own.dwFlags);
      if (mainRow) {
        more.texts = {};
        more.texts[0] = "      " + dataDisc->m_strName;
        more.image = kContinuationImage;
      } else {
        more.image = GetProjectTypeImage(dataDisc->m_pTypeInfo);
      }
      out.rows.push_back(more);
    }
  }
  return out;
}
