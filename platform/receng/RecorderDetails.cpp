// The recorder information beyond the capability words: unit serial number (VPD page 80h), the
// capabilities page 2Ah (audio reading, buffer, read rate, write speed descriptors) and the driver.
#include <algorithm>
#include <cstring>

#include "EngineState.h"
#include "MmcDriver.h"
#include "ScsiBus.h"
#include "recdetails.h"
#include "rechost.h"

namespace {

using receng::Dir;

constexpr unsigned kFactors[32] = {1,  2,  3,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                   30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60};
constexpr unsigned kCdSpeedTenthsKb = 1764;  // 1x CD: 176.4 KB/s

// The speed-table bit of a CD write rate in KB/s, -1 when the rate is no speed of the table.
int SpeedBit(unsigned kb) {
  const unsigned factor = (kb * 10 + kCdSpeedTenthsKb / 2) / kCdSpeedTenthsKb;
  for (int bit = 0; bit < 32; ++bit)
    if (kFactors[bit] == factor) return bit;
  return -1;
}

// The decimal digits at the end of a serial number text, as a number (0 when there are none).
DWORD SerialDigits(const BYTE* text, size_t length) {
  size_t start = length;
  while (start > 0 && text[start - 1] == ' ') --start;
  size_t end = start;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9' && end - start < 9) --start;
  DWORD value = 0;
  for (size_t i = start; i < end; ++i) value = value * 10 + DWORD(text[i] - '0');
  return value;
}

}  // namespace

extern "C" DWORD Q9RE_GetRecorderDetails(DWORD id, Q9RE_RECORDER_DETAILS* out) {
  if (!out) return RE_PARAMETER;
  std::memset(out, 0, sizeof *out);
  out->size = sizeof *out;
  auto& e = receng::Engine();
  _q9recengdevice copy{};
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    const _q9recengdevice* found = receng::FindRecorder(e, id);
    if (!found) return receng::Answer(e, RE_NO_RECORDER, nullptr);
    // A recorder the engine works on answers nothing else until it is done: it is not asked.
    if (receng::IsBusy(e, id)) return receng::Answer(e, receng::kOperationInProgress, nullptr);
    copy = *found;
  }
  const _q9recengdevice* device = &copy;
  const auto& buses = aspi::Buses();
  const bool simulated = device->host < buses.size() && buses[device->host]->Identifier() == "SIMULATED";
  const CString module = receng::Settings().driverModule;
  std::strncpy(out->driverModule, module.empty() ? "HVL_MMC.DLL" : module.c_str(), sizeof out->driverModule - 1);
  std::strncpy(out->driverKind, simulated ? "simulated" : "SG_IO", sizeof out->driverKind - 1);
  const receng::MmcDriver mmc(*device);
  BYTE vpd[4 + 64] = {};
  if (mmc.Run({0x12, 0x01, 0x80, 0, sizeof vpd, 0}, Dir::kIn, vpd, sizeof vpd) == 0 && vpd[1] == 0x80)
    out->serial = SerialDigits(vpd + 4, std::min<size_t>(vpd[3], sizeof vpd - 4));
  BYTE page[8 + 32 + 4 * 32] = {};
  if (mmc.Run({0x5A, 0x08, 0x2A, 0, 0, 0, 0, BYTE(sizeof page >> 8), BYTE(sizeof page & 0xFF), 0}, Dir::kIn, page,
              sizeof page) == 0 &&
      (page[8] & 0x3F) == 0x2A) {
    const BYTE* p = page + 8;
    const size_t length = std::min<size_t>(size_t(p[1]) + 2, sizeof page - 8);
    out->audioRead = (p[5] & 0x01) ? 1 : 0;
    out->bufferKb = DWORD(p[12] << 8 | p[13]);
    out->transferRateKb = DWORD(p[8] << 8 | p[9]);
    const size_t count = length >= 32 ? size_t(p[30] << 8 | p[31]) : 0;
    for (size_t i = 0; i < count && 32 + 4 * i + 4 <= length; ++i)
      if (int bit = SpeedBit(unsigned(p[32 + 4 * i + 2] << 8 | p[32 + 4 * i + 3])); bit >= 0)
        out->speedMask |= DWORD(1) << bit;
  }
  return receng::AnswerLocked(e, 0, nullptr);
}
