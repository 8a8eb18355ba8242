// The stand-in engine: reading blocks and translating errors are not available yet.
#include "receng.h"

namespace {
DWORD NoRecorder(DWORD* error) {
  if (error) *error = RE_NO_RECORDER;
  return RE_NO_RECORDER;
}
}  // namespace

extern "C" {
DWORD Q9RE_OpenRead(_OPENREADPARAMS*, DWORD* error) { return NoRecorder(error); }
DWORD Q9RE_ReadBlocks(void*, DWORD, DWORD, DWORD, DWORD* error) { return NoRecorder(error); }
DWORD Q9RE_CloseRead(DWORD* error) { return NoRecorder(error); }
DWORD Q9RE_TranslateSCSIError(DWORD, BYTE* text, WORD* size, BYTE, DWORD* error) {
  if (text && size && *size) text[0] = 0;
  if (size) *size = 0;
  return NoRecorder(error);
}
}
