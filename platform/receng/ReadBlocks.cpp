// Block reading of the disc in the selected recorder: data blocks of 2048 bytes (READ(10)) or audio blocks
// of 2352 bytes (READ CD of CD-DA sectors, the samples only).
#include <optional>

#include "EngineState.h"
#include "MmcDriver.h"

extern "C" {

DWORD Q9RE_OpenRead(_OPENREADPARAMS* params, DWORD* error) {
  auto& e = receng::Engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  if (!params || (params->kind != 1 && params->kind != 2)) return receng::Answer(e, RE_PARAMETER, error);
  if (!e.selected) return receng::Answer(e, RE_NO_RECORDER, error);
  e.readOpen = true;
  e.readKind = params->kind;
  return receng::Answer(e, 0, error);
}

DWORD Q9RE_ReadBlocks(void* buffer, DWORD firstBlock, DWORD blockCount, DWORD byteCount, DWORD* error) {
  auto& e = receng::Engine();
  std::optional<_q9recengdevice> device;
  WORD kind = 2;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    if (!e.readOpen || !e.selected) return receng::Answer(e, RE_NO_RECORDER, error);
    device = *e.selected;
    kind = e.readKind;
  }
  const DWORD blockBytes = kind == 1 ? 2352 : 2048;
  if (!buffer || blockCount == 0 || blockCount > 16 || byteCount != blockCount * blockBytes)
    return receng::AnswerLocked(e, RE_PARAMETER, error);
  const receng::RecorderBusy busy(e, PackedRecorderId(*device), false);
  const receng::MmcDriver mmc(*device);
  if (kind == 1) {
    // Expected sector type CD-DA, user data only.
    const DWORD code = mmc.Run({0xBE, 1 << 2, BYTE(firstBlock >> 24), BYTE(firstBlock >> 16), BYTE(firstBlock >> 8),
                                BYTE(firstBlock), 0, 0, BYTE(blockCount), 0x10, 0, 0},
                               receng::Dir::kIn, static_cast<BYTE*>(buffer), byteCount);
    return receng::AnswerLocked(e, code, error);
  }
  const DWORD code = mmc.Run({0x28, 0, BYTE(firstBlock >> 24), BYTE(firstBlock >> 16), BYTE(firstBlock >> 8),
                              BYTE(firstBlock), 0, 0, BYTE(blockCount), 0},
                             receng::Dir::kIn, static_cast<BYTE*>(buffer), byteCount);
  return receng::AnswerLocked(e, code, error);
}

DWORD Q9RE_CloseRead(DWORD* error) {
  auto& e = receng::Engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  const bool wasOpen = e.readOpen;
  e.readOpen = false;
  return receng::Answer(e, wasOpen ? 0 : RE_PARAMETER, error);
}

}  // extern "C"
