// The selected recorder's tray: START STOP UNIT, PREVENT ALLOW MEDIUM REMOVAL and the unit's readiness.
#include "EngineState.h"
#include "MmcDriver.h"

namespace {

using receng::Dir;
using receng::MmcDriver;

// 0 loaded, 1 no disc, 2 tray out, 3 busy.
DWORD TrayState(const MmcDriver& mmc) {
  const DWORD status = mmc.Run({0x00, 0, 0, 0, 0, 0});
  if (status == 0) return 0;
  if (receng::SenseKey(status) != 0x02) return 3;
  const int asc = receng::AscAscq(status);
  if (asc == 0x3A02) return 2;
  if ((asc >> 8) == 0x3A) return 1;
  return 3;  // becoming ready, or busy with a long operation
}

}  // namespace

extern "C" DWORD Q9RE_OpenCloseTray(DWORD code, DWORD* out) {
  auto& e = receng::Engine();
  if (out) *out = 0;
  const auto device = receng::SelectedCopy(e);
  if (!device) return receng::AnswerLocked(e, RE_NO_RECORDER, nullptr);
  const MmcDriver mmc(*device);
  DWORD result = 0;
  switch (code) {
    case 5:
      if (out) *out = TrayState(mmc) << 16;
      break;
    case 2: {
      const receng::RecorderBusy busy(e, PackedRecorderId(*device));
      result = mmc.Run({0x1B, 0, 0, 0, 0x03, 0}, Dir::kNone, nullptr, 0, receng::kLongTimeoutMs);
      break;
    }
    case 0:
    case 9: {
      const receng::RecorderBusy busy(e, PackedRecorderId(*device));
      mmc.Run({0x1E, 0, 0, 0, 0, 0});
      result = mmc.Run({0x1B, 0, 0, 0, 0x02, 0}, Dir::kNone, nullptr, 0, receng::kLongTimeoutMs);
      break;
    }
    case 6:
      result = mmc.Run({0x1E, 0, 0, 0, 1, 0});
      break;
    case 8:
      result = mmc.Run({0x1E, 0, 0, 0, 0, 0});
      break;
    default:
      result = RE_PARAMETER;
  }
  return receng::AnswerLocked(e, result, nullptr);
}
