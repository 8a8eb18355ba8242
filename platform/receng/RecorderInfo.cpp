// A recorder's capabilities from INQUIRY, the feature descriptors of GET CONFIGURATION and the
// capabilities page 2Ah.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "EngineState.h"
#include "MmcDriver.h"
#include "RecorderCaps.h"
#include "WriteSetup.h"

namespace {

using receng::Dir;

void CopyText(char* to, const BYTE* from, size_t length) {
  std::memcpy(to, from, length);
  to[length] = 0;
  for (size_t n = length; n > 0 && to[n - 1] == ' '; --n) to[n - 1] = 0;
}

// Every feature the unit knows, current or not: code and first body byte.
void AddFeatures(const std::vector<BYTE>& config, _RECORDER_EX& info) {
  const size_t end = std::min<size_t>(config.size(), 4 + (size_t(config[0]) << 24 | size_t(config[1]) << 16 |
                                                           size_t(config[2]) << 8 | config[3]));
  for (size_t pos = 8; pos + 4 <= end; pos += 4 + config[pos + 3]) {
    const int code = config[pos] << 8 | config[pos + 1];
    const BYTE body = pos + 4 < end ? config[pos + 4] : 0;
    switch (code) {
      case 0x0003:
        if ((body >> 5) == 1) info.writeModes |= 0x1;  // tray loading
        break;
      case 0x001E:
        info.writeModes |= 0x2 | 0x4;
        break;
      case 0x002D:  // track at once
        info.writeModes |= 0x200 | 0x800 | 0x10;
        if (body & 0x04) info.writeModes |= 0x20;
        if (body & 0x02) info.writeModes |= 0x80000000u;
        if (body & 0x40) info.features |= 0x400;
        if (body & 0x19) info.features |= 0x10;  // R-W subchannel, packed or raw
        break;
      case 0x002E:  // session at once and raw
        if (body & 0x20) info.writeModes |= 0x400, info.features |= 0x2;
        if (body & 0x08) info.features |= (body & 0x04) ? 0x4 | 0x8 : 0x4;  // raw, and its test write
        if (body & 0x04) info.writeModes |= 0x40;
        if (body & 0x01) info.features |= 0x30;  // R-W in the lead-in: CD-Text
        if (body & 0x40) info.features |= 0x400;
        break;
      case 0x002A:
      case 0x002B:
        info.features |= 0x800;
        break;
      case 0x002F:
        info.features |= 0x800;
        if (body & 0x40) info.features |= 0x400;
        if (body & 0x02) info.writeModes |= 0x80000000u;
        break;
      case 0x0107:
        info.features |= 0x1000;
        break;
      default:
        break;
    }
  }
}

// One speed code bit per write speed descriptor of the capabilities page, by the multiplier of the
// medium in the drive (CD 176.4 kB/s, DVD 1385 kB/s).
void AddWriteSpeeds(const BYTE* page, size_t length, WORD profile, _RECORDER_EX& info) {
  static constexpr int kMultipliers[32] = {1,  2,  3,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                           30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60};
  if (length < 32) return;
  const double unit = profile >= 0x10 && profile < 0x40 ? 1385.0 : 176.4;
  const size_t count = size_t(page[30] << 8 | page[31]);
  for (size_t n = 0; n < count && 32 + 4 * n + 4 <= length; ++n) {
    const int kbps = page[32 + 4 * n + 2] << 8 | page[32 + 4 * n + 3];
    const int multiplier = int(kbps / unit + 0.5);
    int bit = -1;  // the fastest table entry not above the descriptor's speed
    for (int b = 0; b < 32; ++b)
      if (kMultipliers[b] <= multiplier) bit = b;
    if (bit >= 0) info.speedMask |= DWORD(1) << bit;
  }
  info.speeds = WORD(info.speedMask);
}

// Erasing the last track blanks it (BLANK "blank a track"), which only CD-RW media allow, and only where
// the disc holds a written track.
bool LastTrackErasable(const receng::MmcDriver& mmc) {
  int last = 0;
  return mmc.CurrentProfile() == 0x0A && receng::LastWrittenTrack(mmc, last) == 0 && last >= 1;
}

}  // namespace

namespace receng {

DWORD ReadRecorderInfo(const _q9recengdevice& device, _RECORDER_EX& info) {
  const MmcDriver mmc(device);
  info = _RECORDER_EX{};
  info.size = sizeof info;
  info.host = device.host;
  info.target = device.target;
  info.lun = device.lun;
  BYTE inquiry[36] = {};
  if (DWORD code = mmc.Run({0x12, 0, 0, 0, sizeof inquiry, 0}, Dir::kIn, inquiry, sizeof inquiry))
    return code;
  CopyText(info.vendor, inquiry + 8, 8);
  CopyText(info.product, inquiry + 16, 16);
  CopyText(info.revision, inquiry + 32, 4);
  std::vector<BYTE> config(4096);
  if (DWORD code = mmc.Run({0x46, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, Dir::kIn, config.data(), DWORD(config.size())))
    return code;
  AddFeatures(config, info);
  if (info.writeModes & 0x80000000u) {
    // A DVD-RW is blanked whole or minimally only; a CD-RW also loses its last track or session.
    const WORD profile = mmc.CurrentProfile();
    const bool dvdRw = profile == 0x13 || profile == 0x14;
    info.eraseTypes = dvdRw ? 0x1 | 0x2 : 0x1 | 0x2 | 0x20 | 0x40;
    if (!dvdRw && LastTrackErasable(mmc)) info.eraseTypes |= 0x8;
  }
  BYTE page[8 + 256] = {};
  if (mmc.Run({0x5A, 0x08, 0x2A, 0, 0, 0, 0, BYTE(sizeof page >> 8), BYTE(sizeof page), 0}, Dir::kIn, page,
              sizeof page) == 0 &&
      (page[8] & 0x3F) == 0x2A) {
    info.bufferKb = WORD(page[8 + 12] << 8 | page[8 + 13]);
    AddWriteSpeeds(page + 8, std::min<size_t>(sizeof page - 8, size_t(page[9]) + 2), mmc.CurrentProfile(), info);
  }
  return 0;
}

}  // namespace receng

namespace {

// What tells one medium from another cheaply: the current profile and the disc's status, session and
// track counts (READ DISC INFORMATION bytes 2 to 11); empty bytes when the unit holds no disc.
std::vector<BYTE> MediumFingerprint(const receng::MmcDriver& mmc) {
  std::vector<BYTE> print(12, 0);
  const WORD profile = mmc.CurrentProfile();
  print[0] = BYTE(profile >> 8);
  print[1] = BYTE(profile);
  BYTE info[34] = {};
  if (mmc.Run({0x51, 0, 0, 0, 0, 0, 0, 0, sizeof info, 0}, Dir::kIn, info, sizeof info) == 0)
    std::memcpy(&print[2], info + 2, 10);
  return print;
}

}  // namespace

namespace {

// The caller's copy of a recorder's capabilities: each thread reads its own, which only its own next
// call for that recorder rewrites (the kept ones change under the lock while others read).
_RECORDER_EX* CallersCopy(DWORD id, const _RECORDER_EX& info) {
  thread_local std::map<DWORD, _RECORDER_EX> copies;
  _RECORDER_EX& copy = copies[id];
  copy = info;
  return &copy;
}

}  // namespace

// The capabilities are kept per recorder: while the engine works on it the kept ones are answered and
// the unit is not asked; otherwise they are read again when the medium changed.
extern "C" DWORD Q9RE_GetRecorderInfo(DWORD id, _RECORDER_EX** out) {
  if (out) *out = nullptr;
  auto& e = receng::Engine();
  _q9recengdevice device{};
  std::vector<BYTE> known;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    const _q9recengdevice* found = receng::FindRecorder(e, id);
    if (!found) return receng::Answer(e, RE_NO_RECORDER, nullptr);
    receng::RecorderCaps& caps = e.caps[id];
    if (caps.busy > 0) {
      if (!caps.valid) return receng::Answer(e, receng::kOperationInProgress, nullptr);
      if (out) *out = CallersCopy(id, caps.info);
      return receng::Answer(e, 0, nullptr);
    }
    if (caps.valid) known = caps.fingerprint;
    device = *found;
  }
  const receng::MmcDriver mmc(device);
  std::vector<BYTE> print = MediumFingerprint(mmc);
  _RECORDER_EX info{};
  const bool same = !known.empty() && print == known;
  if (!same) {
    if (DWORD code = receng::ReadRecorderInfo(device, info)) return receng::AnswerLocked(e, code, nullptr);
  }
  std::lock_guard<std::mutex> lock(e.mutex);
  receng::RecorderCaps& caps = e.caps[id];
  if (!same) {
    caps.info = info;
    caps.fingerprint = std::move(print);
    caps.valid = true;
  }
  if (out) *out = CallersCopy(id, caps.info);
  return receng::Answer(e, 0, nullptr);
}
