// Erasing rewritable discs (BLANK) and closing the last session (CLOSE TRACK SESSION after setting the
// multi-session field of the write parameters page).
#include <cstring>

#include "EngineState.h"
#include "ImmediateProgress.h"
#include "MmcDriver.h"
#include "WriteSetup.h"

namespace {

using receng::Dir;
using receng::MmcDriver;

// Sets the write parameters page's multi-session field: 0 no further session, 3 one may follow. DVD media
// take no track-at-once or raw write type: such a page is switched to incremental writing.
DWORD SetMultiSession(const MmcDriver& mmc, BYTE field, bool cd) {
  BYTE page[8 + 60] = {};
  if (DWORD code = mmc.Run({0x5A, 0x08, 0x05, 0, 0, 0, 0, 0, sizeof page, 0}, Dir::kIn, page, sizeof page)) return code;
  const int length = page[0] << 8 | page[1];
  const int pageLength = page[9] + 2;
  if (length + 2 < 8 + pageLength || pageLength < 8 || 8 + pageLength > int(sizeof page)) return RE_UNSUPPORTED;
  page[0] = page[1] = 0;
  page[8] &= 0x3F;
  if (!cd && (page[8 + 2] & 0x0F) != 0 && (page[8 + 2] & 0x0F) != 2) page[8 + 2] &= 0xF0;
  page[8 + 3] = BYTE((page[8 + 3] & 0x3F) | field << 6);
  const BYTE total = BYTE(8 + pageLength);
  return mmc.Run({0x55, 0x10, 0, 0, 0, 0, 0, 0, total, 0}, Dir::kOut, page, total);
}

}  // namespace

extern "C" {

DWORD Q9RE_BlankRW(Q9BLANKRWPARAM* params, DWORD* error) {
  auto& e = receng::Engine();
  if (!params || params->size != sizeof *params) return receng::AnswerLocked(e, RE_PARAMETER, error);
  const DWORD type = params->eraseType;
  if (type != 0 && type != 1 && type != 3 && type != 5 && type != 6) return receng::AnswerLocked(e, RE_PARAMETER, error);
  const auto device = receng::SelectedCopy(e);
  if (!device) return receng::AnswerLocked(e, RE_NO_RECORDER, error);
  const receng::RecorderBusy busy(e, PackedRecorderId(*device));
  const MmcDriver mmc(*device);
  if (type == 3) {  // erase the last track: BLANK "blank a track" with the number of the last one written
    int last = 0;
    if (DWORD code = receng::LastWrittenTrack(mmc, last)) return receng::AnswerLocked(e, code, error);
    if (last < 1) return receng::AnswerLocked(e, RE_PARAMETER, error);
    const DWORD code = mmc.Run({0xA1, 0x02, 0, 0, BYTE(last >> 8), BYTE(last), 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0,
                               receng::kLongTimeoutMs);
    return receng::AnswerLocked(e, code, error);
  }
  DWORD code = mmc.Run({0xA1, BYTE(type), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0, receng::kLongTimeoutMs);
  return receng::AnswerLocked(e, code, error);
}

DWORD Q9RE_CloseSession(Q9CLOSESESSIONPARAM* params, DWORD* error) {
  auto& e = receng::Engine();
  if (!params || params->size != sizeof *params || (params->finalizeMode != 2 && params->finalizeMode != 3))
    return receng::AnswerLocked(e, RE_PARAMETER, error);
  const auto device = receng::SelectedCopy(e);
  if (!device) return receng::AnswerLocked(e, RE_NO_RECORDER, error);
  const receng::RecorderBusy busy(e, PackedRecorderId(*device));
  const MmcDriver mmc(*device);
  BYTE info[34] = {};
  if (DWORD code = mmc.Run({0x51, 0, 0, 0, 0, 0, 0, 0, sizeof info, 0}, Dir::kIn, info, sizeof info))
    return receng::AnswerLocked(e, code, error);
  const int status = info[2] & 0x03, lastState = (info[2] >> 2) & 0x03;
  if (status != 1 || lastState == 0)  // blank, closed, or the last session already complete: nothing to close
    return receng::AnswerLocked(e, RE_PARAMETER, error);
  if (params->progress) params->progress(0, 1);
  const bool finalize = params->finalizeMode == 3;
  const WORD profile = mmc.CurrentProfile();
  DWORD code = 0;
  // Immed: the drive takes the command at once and tells how far it has come while it closes.
  if (profile == 0x1B || profile == 0x2B)  // DVD+R: close the session, or finalize the disc
    code = mmc.Run({0x5B, 1, BYTE(finalize ? 6 : 2), 0, 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0, receng::kLongTimeoutMs);
  else if (!(code = SetMultiSession(mmc, finalize ? 0 : 3, profile >= 0x08 && profile <= 0x0A)))
    code = mmc.Run({0x5B, 1, 2, 0, 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0, receng::kLongTimeoutMs);
  if (code == 0)
    code = receng::FollowImmediate(mmc, [&](int done, unsigned total) {
      if (params->progress) params->progress(done, total);
    });
  if (code == 0 && params->progress) params->progress(1, 1);
  return receng::AnswerLocked(e, code, error);
}

}  // extern "C"
