// The disc in the selected recorder, read by READ DISC INFORMATION, READ TRACK INFORMATION and the
// current profile.
#include <cstring>
#include <optional>
#include <vector>

#include "EngineState.h"
#include "MmcDriver.h"

namespace {

using receng::Dir;

LONG MsfOrLba(const BYTE* p, bool msf) {
  if (!msf) return LONG(DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]);
  if (p[0] == 0xFF) return -1;
  return LONG((p[1] * 60 + p[2]) * 75 + p[3]) - 150;
}

// Medium type 0..11 of an MMC profile.
BYTE MediumTypeOf(WORD profile) {
  switch (profile) {
    case 0x08: return 1;   // CD-ROM
    case 0x09: return 0;   // CD-R
    case 0x0A: return 2;   // CD-RW
    case 0x11: case 0x15: case 0x16: return 4;  // DVD-R
    case 0x13: case 0x14: return 5;             // DVD-RW
    case 0x12: return 6;   // DVD-RAM
    case 0x1A: return 10;  // DVD+RW
    case 0x1B: case 0x2B: return 11;            // DVD+R
    default: return 3;     // DVD-ROM and anything else
  }
}

// What a disc can hold: fewer than 2^27 blocks (256 GiB) and 99 tracks on a CD; the record numbers
// tracks in a byte. A drive's answer beyond that is a fault of the drive, never a disc to work on.
constexpr LONG kMaxDiscBlocks = LONG(1) << 27;
constexpr int kMaxCdTracks = 99, kMaxRecordTracks = 255;

bool WithinDisc(LONG start, LONG size) {
  return start >= 0 && start < kMaxDiscBlocks && size >= 0 && size <= kMaxDiscBlocks - start;
}

struct DiscRecord {
  _DISC_EX disc;
  std::vector<_DISC_TRACK_EX> tracks;
};
DiscRecord g_disc;

// Longest disc of 8 cm: 24 minutes of blocks, with room to spare (a 12 cm disc holds at least 63 minutes).
constexpr LONG kSmallCdBlocks = 30 * 60 * 75;

// What Disc Info shows beside the tracks: the catalogue number (READ SUB-CHANNEL), the bar code (READ DISC
// INFORMATION), the disc size (the ATIP's last possible lead-out of a recordable CD, the physical format
// information of a DVD) and the CD-i mark of the data tracks of a CD-i disc. Whatever a drive does not
// answer stays empty.
void AddDiscDetails(const receng::MmcDriver& mmc, const BYTE* info, bool cd, DiscRecord& record) {
  _DISC_EX& disc = record.disc;
  if ((info[7] & 0x40)) {  // disc bar code valid: kept when it is text
    char text[9] = {};
    bool printable = true;
    for (int i = 0; i < 8; ++i) {
      text[i] = char(info[24 + i]);
      printable = printable && info[24 + i] >= 0x20 && info[24 + i] < 0x7F;
    }
    if (printable) std::memcpy(disc.barcode, text, 8);
  }
  if (!cd) {
    BYTE physical[8] = {};
    if (mmc.Run({0xAD, 0, 0, 0, 0, 0, 0, 0x00, 0, sizeof physical, 0, 0}, Dir::kIn, physical, sizeof physical) == 0)
      disc.discSize = (physical[5] >> 4) == 1 ? 1 : 0;  // 0 120 mm, 1 80 mm
    return;
  }
  if (info[8] == 0x10)  // CD-i disc
    for (_DISC_TRACK_EX& t : record.tracks)
      if (t.flags & 0x04) t.moreFlags |= 0x20;
  BYTE sub[24] = {};
  if (mmc.Run({0x42, 0, 0x40, 0x02, 0, 0, 0, 0, sizeof sub, 0}, Dir::kIn, sub, sizeof sub) == 0 && (sub[8] & 0x80)) {
    bool digits = true;
    for (int i = 9; i < 22; ++i) digits = digits && sub[i] >= '0' && sub[i] <= '9';
    if (digits) std::memcpy(disc.upcEan, sub + 9, 13);
  }
  BYTE atip[28] = {};
  if (mmc.Run({0x43, 0x02, 0x04, 0, 0, 0, 0, 0, sizeof atip, 0}, Dir::kIn, atip, sizeof atip) == 0 &&
      (atip[0] << 8 | atip[1]) >= 14) {
    const LONG leadOut = LONG((atip[12] * 60 + atip[13]) * 75 + atip[14]) - 150;
    disc.discSize = leadOut > 0 && leadOut <= kSmallCdBlocks ? 1 : 0;
  }
}

// Reads the disc of a recorder into a record (its track links not yet set); 0 or the failing code.
DWORD ReadDiscRecord(const receng::MmcDriver& mmc, DiscRecord& record) {
  BYTE info[34] = {};
  if (DWORD code = mmc.Run({0x51, 0, 0, 0, 0, 0, 0, 0, sizeof info, 0}, Dir::kIn, info, sizeof info))
    return code;
  const WORD profile = mmc.CurrentProfile();
  const bool cd = profile >= 0x08 && profile <= 0x0A;
  _DISC_EX& disc = record.disc;
  disc.mediumType = MediumTypeOf(profile);
  const int status = info[2] & 0x03, lastState = (info[2] >> 2) & 0x03;
  const int sessions = info[4] | info[9] << 8, lastTrack = info[6] | info[11] << 8;
  // The sessions count the one a writable disc would take next, so that only a closed disc has as many
  // complete sessions as sessions.
  disc.sessions = BYTE(sessions);
  disc.completeSessions = BYTE(status == 2 || lastState == 3 ? sessions : sessions - 1);
  disc.leadOut = status == 2 ? -1 : MsfOrLba(info + 20, cd);
  disc.nextWritable = status == 2 ? -1 : 0;
  int tracks = status == 0 ? 0 : lastTrack - (status == 2 ? 0 : 1);
  if (status == 1 && lastTrack >= 1) {
    // The last track of an appendable disc is the empty one a write would take, unless a write broke off in
    // it: an incomplete track that holds blocks is a track of the disc.
    BYTE ti[36] = {};
    if (mmc.Run({0x52, 0x01, 0, 0, BYTE(lastTrack >> 8), BYTE(lastTrack), 0, 0, sizeof ti, 0}, Dir::kIn, ti, sizeof ti) == 0 &&
        (ti[2] | ti[32] << 8) == lastTrack && !(ti[6] & 0x40) && MsfOrLba(ti + 24, false) > 0)
      tracks = lastTrack;
  }
  if (tracks > (cd ? kMaxCdTracks : kMaxRecordTracks)) return RE_INTERFACE;
  for (int n = 1; n <= tracks; ++n) {
    BYTE ti[36] = {};
    if (DWORD code = mmc.Run({0x52, 0x01, 0, 0, 0, BYTE(n), 0, 0, sizeof ti, 0}, Dir::kIn, ti, sizeof ti))
      return code;
    _DISC_TRACK_EX t{};
    t.trackNumber = BYTE(n);
    t.sessionNumber = ti[3];
    t.start = MsfOrLba(ti + 8, false);
    const LONG size = MsfOrLba(ti + 24, false);
    if (!WithinDisc(t.start, size)) return RE_INTERFACE;
    t.end = t.start + size;
    t.flags = BYTE(((ti[5] & 0x04) ? 0x04 : 0) | ((ti[5] & 0x02) ? 0 : 0x02) | ((ti[5] & 0x01) ? 0x01 : 0));
    if ((ti[5] & 0x0C) == 0x08) t.flags |= 0x08;  // four-channel audio
    record.tracks.push_back(t);
    disc.currentLeadOut = t.end;
  }
  if (status == 1) {
    BYTE ti[36] = {};
    if (mmc.Run({0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, sizeof ti, 0}, Dir::kIn, ti, sizeof ti) == 0 && (ti[7] & 0x01))
      disc.nextWritable = MsfOrLba(ti + 12, false);
    if (!cd && disc.leadOut <= 0 && (ti[7] & 0x01)) {  // DVD: the capacity ends after the free blocks
      const LONG next = MsfOrLba(ti + 12, false), free = MsfOrLba(ti + 16, false);
      if (!WithinDisc(next, free)) return RE_INTERFACE;
      disc.leadOut = next + free;
    }
  }
  if (status == 2) disc.leadOut = disc.currentLeadOut;
  disc.tracks = BYTE(record.tracks.size());
  AddDiscDetails(mmc, info, cd, record);
  return 0;
}

}  // namespace


namespace {

// The disc of a recorder, into the one disc record the engine hands out.
DWORD ReadDiscOf(const std::optional<_q9recengdevice>& device, _DISC_EX** out, DWORD* error) {
  if (out) *out = nullptr;
  auto& e = receng::Engine();
  if (!device) return receng::AnswerLocked(e, RE_NO_RECORDER, error);
  DiscRecord record{};
  if (DWORD code = ReadDiscRecord(receng::MmcDriver(*device), record)) return receng::AnswerLocked(e, code, error);
  std::lock_guard<std::mutex> lock(e.mutex);
  g_disc = std::move(record);
  for (size_t i = 0; i + 1 < g_disc.tracks.size(); ++i) g_disc.tracks[i].next = &g_disc.tracks[i + 1];
  g_disc.disc.firstTrack = g_disc.tracks.empty() ? nullptr : g_disc.tracks.data();
  if (out) *out = &g_disc.disc;
  return receng::Answer(e, 0, error);
}

}  // namespace

extern "C" DWORD Q9RE_GetDiscInfo(DWORD, _DISC_EX** out, DWORD* error) {
  return ReadDiscOf(receng::SelectedCopy(receng::Engine()), out, error);
}

extern "C" DWORD Q9RE_GetRecorderDiscInfo(DWORD id, _DISC_EX** out, DWORD* error) {
  auto& e = receng::Engine();
  std::optional<_q9recengdevice> device;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    if (const _q9recengdevice* found = receng::FindRecorder(e, id)) device = *found;
  }
  return ReadDiscOf(device, out, error);
}
