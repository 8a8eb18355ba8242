#include "DiscOperations.h"

#include <cstdio>
#include <cstring>

#include "EngineErrorText.h"
#include "RecordRoad.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "WriteJob.h"

namespace {

enum : UINT {
  IDS_UNKNOWN = 235,
  IDS_12CM = 344,
  IDS_8CM = 351,
  IDS_NONE = 500,
  IDS_NA = 490,
  IDS_NO = 499,
  IDS_YES = 587,
  IDS_DATA = 409,
  IDS_AUDIO = 369,
  IDS_PREEMPHASIS = 508,
  IDS_FOUR_CHANNEL = 451,
  IDS_COPY_PROHIBITED = 413,
  IDS_LABEL_FIRST = 6020015,   // Disc Type … Space Required
  IDS_DETAIL_FIRST = 6020024,  // Current leadout … Writable address
};

std::string Text(UINT id) { return LoadResString(id); }

// A disc address as a time (with the 150 blocks before block 0), or a length.
std::string BlockTime(LONG block) {
  CString out;
  FormatBlockTime(out, DWORD(block + 150), TRUE);
  return out;
}

std::string Duration(LONG blocks) {
  CString out;
  FormatBlockTime(out, DWORD(std::max<LONG>(blocks, 0)), TRUE);
  return out;
}

std::string Bytes(int64_t blocks) {
  CString size;
  FormatByteSize(ULONGLONG(std::max<int64_t>(blocks, 0)) * 2048, size);
  return FormatWriteText(Text(IDS_DO_FREE_SPACE_FORM), {size});
}

std::vector<std::pair<std::string, std::string>> Labelled(UINT first, const std::vector<std::string>& values) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (size_t k = 0; k < values.size(); ++k) rows.emplace_back(Text(first + UINT(k)), values[k]);
  return rows;
}

}  // namespace

std::vector<std::pair<UINT, DWORD>> EraseTypesFor(WORD mask) {
  std::vector<std::pair<UINT, DWORD>> types = {{760, 1}, {759, 0}};
  if (mask & (1u << 3)) types.emplace_back(761, 3);
  if (mask & (1u << 5)) types.emplace_back(762, 5);
  if (mask & (1u << 6)) types.emplace_back(763, 6);
  return types;
}

bool CloseSessionApplies(const _DISC_EX* d) {
  if (!d || d->sessions == d->completeSessions) return false;
  const BYTE t = d->mediumType;
  if (!(t <= 2 || t == 7 || t == 8 || t == 9 || t > 11)) return false;
  int guard = 0;
  for (const _DISC_TRACK_EX* k = d->firstTrack; k && ++guard <= 99; k = k->next)
    if (k->sessionNumber == d->sessions) return true;
  return false;
}

bool EraseApplies(const _DISC_EX* d) {
  if (!d) return false;
  const BYTE t = d->mediumType;
  return t == 2 || t == 5 || t == 6 || t == 9 || t == 10;
}

std::vector<std::pair<std::string, std::string>> DiscInfoRows(const _DISC_EX* d, LONG requiredAddress,
                                                              LONG requiredSize) {
  if (!d) return Labelled(IDS_LABEL_FIRST, std::vector<std::string>(8, Text(IDS_UNKNOWN)));
  const bool writable = d->nextWritable != -1;
  return Labelled(IDS_LABEL_FIRST,
                  {GetMediaTypeName(d->mediumType),
                   Text(d->discSize == 0 ? IDS_12CM : d->discSize == 1 ? IDS_8CM : IDS_UNKNOWN),
                   std::to_string(d->sessions), std::to_string(d->tracks),
                   writable ? Bytes(int64_t(d->leadOut) - d->nextWritable) : Text(IDS_NONE),
                   writable ? BlockTime(d->nextWritable) : Text(IDS_NONE),
                   requiredAddress == -1 ? Text(IDS_NA) : BlockTime(requiredAddress),
                   requiredSize == -1 ? Text(IDS_NA) : Bytes(requiredSize)});
}

std::vector<std::pair<std::string, std::string>> DiscDetailRows(const _DISC_EX* d) {
  if (!d) return Labelled(IDS_DETAIL_FIRST, std::vector<std::string>(6, Text(IDS_UNKNOWN)));
  const auto code = [](const char* field) {
    const std::string text(field, ::strnlen(field, 15));
    return text.empty() ? Text(IDS_NONE) : text;
  };
  return Labelled(IDS_DETAIL_FIRST,
                  {BlockTime(d->currentLeadOut), BlockTime(d->leadOut), Text(d->sessions == d->completeSessions ? IDS_NO : IDS_YES),
                   code(d->upcEan), code(d->barcode), d->nextWritable == -1 ? Text(IDS_NONE) : BlockTime(d->nextWritable)});
}

std::vector<std::vector<std::string>> DiscTrackRows(const _DISC_EX* d) {
  std::vector<std::vector<std::string>> rows;
  int guard = 0;
  for (const _DISC_TRACK_EX* t = d ? d->firstTrack : nullptr; t && ++guard <= 99; t = t->next) {
    std::string contents;
    if (t->flags & 0x04) {
      contents = Text(IDS_DATA);
    } else {
      contents = Text(IDS_AUDIO);
      if (t->flags & 0x01) contents += ", " + Text(IDS_PREEMPHASIS);
      if (t->flags & 0x08) contents += ", " + Text(IDS_FOUR_CHANNEL);
    }
    if (t->flags & 0x02) contents += ", " + Text(IDS_COPY_PROHIBITED);
    rows.push_back({std::to_string(t->trackNumber), std::to_string(t->sessionNumber), BlockTime(t->start),
                    Duration(t->end - t->start), contents});
  }
  return rows;
}

std::string EraseDisc(DWORD eraseType, bool startRecordingAfter) {
  Q9BLANKRWPARAM params{};
  params.size = sizeof params;
  params.flags = startRecordingAfter ? 1 : 0;
  params.eraseType = eraseType;
  DWORD status = 0;
  const DWORD code = Q9RE_BlankRW(&params, &status);
  if (code == 0) return startRecordingAfter ? std::string() : Text(IDS_DO_BLANKED);
  if (code == 0x200) return EngineErrorText(status);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(code));
  return FormatWriteText(Text(IDS_DO_ENGINE_ERROR), {"Q9RE_BlankRW", hex});
}

std::string FinalizeDisc(BYTE mode) {
  _DISC_EX* disc = nullptr;
  DWORD status = 0;
  if (Q9RE_GetDiscInfo(1, &disc, &status) != 0) disc = nullptr;
  if (IProgressWindow* w = GetProgressWindow()) {
    w->EnableCancel(false);
    w->SetText(Text(IDS_DO_FINALIZING), CString());
  }
  const auto progress = [](int done, unsigned total) {
    if (IProgressWindow* w = GetProgressWindow())
      w->SetPos(-1, total == 0 ? 100 : int(uint64_t(std::max(done, 0)) * 100 / total));
    return 1;
  };
  const DWORD code = CloseSessionOnDisc(mode, DiscContentKind(disc), progress);
  if (code == 0) return {};
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(code));
  return FormatWriteText(Text(IDS_DO_ENGINE_ERROR), {"Q9RE_CloseSession", hex}) + "\n" + EngineErrorText(code);
}
