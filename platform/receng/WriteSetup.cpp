/*
 * Prepares a recorder for writing and reads what its disc can take, through MMC commands. The
 * setters first read the recorder's own mode page, so that what is sent back fits what it
 * reported. The disc queries turn its replies into block addresses and track numbers, and
 * BuildCueSheet turns addresses back into minutes, seconds and frames through ToMsf. Commands
 * answer 0 or a failure code.
 */
#include "WriteSetup.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace receng {

namespace {

DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

void Put(std::vector<BYTE>& cue, const std::array<BYTE, 8>& entry) {
  for (BYTE b : entry) cue.push_back(b);
}

void Entry(std::vector<BYTE>& cue, BYTE ctlAdr, BYTE tno, BYTE index, BYTE form, LONG lba) {
  BYTE m = 0, s = 0, f = 0;
  // INT32_MIN stands for no address and leaves the time at 00:00:00, as the lead-in entry needs.
  if (lba != INT32_MIN) ToMsf(lba, m, s, f);
  Put(cue, {ctlAdr, tno, index, form, 0, m, s, f});
}

}  // namespace

DWORD SetWriteParameters(const MmcDriver& mmc, const WriteParameters& p) {
  BYTE page[8 + 60] = {};
  if (DWORD code = mmc.Run({0x5A, 0x08, 0x05, 0, 0, 0, 0, 0, sizeof page, 0}, Dir::kIn, page, sizeof page))
    return code;
  const int pageLength = page[9] + 2;
  // The fields set below reach byte 47 of the page, so a shorter page is refused, as is one that
  // overruns the buffer.
  if (pageLength < 52 || 8 + pageLength > int(sizeof page)) return RE_UNSUPPORTED;
  BYTE* w = page + 8;
  // The mode data length is reserved when a page is sent, and so are the top two bits of the
  // page's first byte.
  page[0] = page[1] = 0;
  w[0] &= 0x3F;
  w[2] = BYTE((p.underrunProtection ? 0x40 : 0) | (p.testWrite ? 0x10 : 0) | (p.writeType & 0x0F));
  w[3] = BYTE((p.nextSession ? 3 : 0) << 6 | (p.control & 0x0F));
  w[4] = BYTE(p.blockType & 0x0F);
  w[8] = p.sessionFormat;
  w[14] = 0;
  w[15] = 150;  // audio pause
  // Clears both the catalogue number and the ISRC field, so codes left in the recorder's page from
  // earlier don't carry over.
  std::memset(w + 16, 0, 32);
  if (p.mcn.size() == 13) {
    w[16] = 0x80;
    std::memcpy(w + 17, p.mcn.data(), 13);
  }
  if (p.isrc.size() == 12) {
    w[32] = 0x80;
    std::memcpy(w + 33, p.isrc.data(), 12);
  }
  // Sends exactly the page length the recorder reported, plus the 8-byte header.
  const BYTE total = BYTE(8 + pageLength);
  return mmc.Run({0x55, 0x10, 0, 0, 0, 0, 0, 0, total, 0}, Dir::kOut, page, total);
}

DWORD SetWriteSpeed(const MmcDriver& mmc, int multiplier, bool dvd) {
  // Zero or less asks for the maximum, 0xFFFF; 4x CD gives 708 kB/s.
  const DWORD kbps = multiplier <= 0 ? 0xFFFF : DWORD(multiplier * (dvd ? 1385 : 177));
  WORD speed = WORD(kbps > 0xFFFF ? 0xFFFF : kbps);
  // A speed the recorder does not list becomes the fastest one it lists below it, or its slowest: what a
  // drive takes, so that the speed named is the one written at.
  BYTE page[8 + 32 + 4 * 32] = {};
  // If the capabilities page can't be read, the computed speed is sent unchanged.
  if (speed != 0xFFFF &&
      mmc.Run({0x5A, 0x08, 0x2A, 0, 0, 0, 0, BYTE(sizeof page >> 8), BYTE(sizeof page & 0xFF), 0}, Dir::kIn, page,
              sizeof page) == 0 &&
      (page[8] & 0x3F) == 0x2A) {
    const BYTE* p = page + 8;
    const size_t length = std::min<size_t>(size_t(p[1]) + 2, sizeof page - 8);
    const size_t count = length >= 32 ? size_t(p[30] << 8 | p[31]) : 0;
    WORD below = 0, slowest = 0xFFFF;
    // Bounded by the bytes held as well as by the count the drive claims; the buffer has room for
    // 32 descriptors.
    for (size_t i = 0; i < count && 32 + 4 * i + 4 <= length; ++i) {
      const WORD listed = WORD(p[32 + 4 * i + 2] << 8 | p[32 + 4 * i + 3]);
      if (listed == 0) continue;
      slowest = std::min(slowest, listed);
      // Listed speeds are rounded (706 for 4x CD, 708 asked): a speed within 1 % counts as the same.
      if (DWORD(listed) * 100 <= DWORD(speed) * 101) below = std::max(below, listed);
    }
    // With 706, 1412 and 2824 listed, 10x CD (1770) becomes 1412, and 2x (354) becomes 706 because
    // nothing listed is that slow.
    if (slowest != 0xFFFF) speed = below ? below : slowest;
  }
  return mmc.Run({0xBB, 0, 0xFF, 0xFF, BYTE(speed >> 8), BYTE(speed), 0, 0, 0, 0, 0, 0});
}

DWORD LastWrittenTrack(const MmcDriver& mmc, int& last) {
  last = 0;
  BYTE info[34] = {};
  if (DWORD code = mmc.Run({0x51, 0, 0, 0, 0, 0, 0, 0, sizeof info, 0}, Dir::kIn, info, sizeof info)) return code;
  const int status = info[2] & 0x03, lastTrack = info[6] | info[11] << 8;
  // Unless the disc is complete, the last track reported is the one still to be written, so it is
  // left out: 5 gives 4 on an appendable disc and 5 on a complete one.
  last = status == 0 ? 0 : std::max(0, lastTrack - (status == 2 ? 0 : 1));
  return 0;
}

DWORD ReadMediumState(const MmcDriver& mmc, MediumState& out) {
  out = MediumState{};
  out.profile = mmc.CurrentProfile();
  out.dvd = out.profile >= 0x10 && out.profile < 0x40;
  BYTE info[34] = {}, ti[36] = {};
  if (DWORD code = mmc.Run({0x51, 0, 0, 0, 0, 0, 0, 0, sizeof info, 0}, Dir::kIn, info, sizeof info)) return code;
  out.status = info[2] & 0x03;
  out.lastSessionState = (info[2] >> 2) & 0x03;
  out.overwritable = out.profile == 0x1A || out.profile == 0x13;
  if (!out.dvd && out.status != 2) {
    LONG m = info[17], s = info[18], f = info[19];
    LONG lba = (m * 60 + s) * 75 + f - 150;
    // Times from 90 minutes up lie before address 0: 97:15:00 gives 437475, less 450000, so
    // -12525.
    if (m >= 90) lba -= 450000;
    out.leadInStart = lba;
    out.capacity = (LONG(info[21]) * 60 + info[22]) * 75 + info[23] - 150;
  } else if (out.dvd) {
    out.capacity = LONG(Be32(info + 20));
  }
  // Track 0xFF asks for the invisible track, where the next write goes.
  if (DWORD code = mmc.Run({0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, sizeof ti, 0}, Dir::kIn, ti, sizeof ti)) {
    if (out.status == 2 || out.overwritable) return 0;  // no invisible track: complete, or written anywhere
    return code;
  }
  // The next writable address counts only with its valid bit set; otherwise these fields keep
  // their defaults.
  if (ti[7] & 0x01) {
    out.nextWritable = LONG(Be32(ti + 12));
    out.freeBlocks = LONG(Be32(ti + 16));
    out.nextTrack = WORD(ti[32] << 8 | ti[2]);
  }
  return 0;
}

void ToMsf(LONG lba, BYTE& m, BYTE& s, BYTE& f) {
  LONG a = lba + 150;
  // Mirrors the wrap in ReadMediumState: -12525 becomes 437625 frames, or 97:15:00.
  if (a < 0) a += 450000;
  m = BYTE(a / 4500);
  s = BYTE(a / 75 % 60);
  f = BYTE(a % 75);
}

// Entries go in the order the recorder expects: lead-in, catalogue number, then for each track its
// ISRC and rising indexes, and the lead-out last. No tracks give an empty sheet.
std::vector<BYTE> BuildCueSheet(const std::vector<CueTrack>& tracks, LONG leadOut, const std::string& mcn,
                                bool cdText) {
  std::vector<BYTE> cue;
  if (tracks.empty()) return cue;
  const CueTrack& first = tracks.front();
  // Lead-in and lead-out take a form whose data the recorder generates, audio or data to match the
  // neighbouring track.
  const auto zeroForm = [](const CueTrack& t) { return BYTE(t.form == 0 ? 0x01 : 0x14); };
  Entry(cue, BYTE(first.control << 4 | 1), 0, 0, BYTE((cdText ? 0x40 : 0) | zeroForm(first)), INT32_MIN);
  if (mcn.size() == 13) {
    // An entry carries seven digits after its control byte, so the 13 digits split into 7 and 6
    // with a zero at the end.
    Put(cue, {0x02, BYTE(mcn[0]), BYTE(mcn[1]), BYTE(mcn[2]), BYTE(mcn[3]), BYTE(mcn[4]), BYTE(mcn[5]), BYTE(mcn[6])});
    Put(cue, {0x02, BYTE(mcn[7]), BYTE(mcn[8]), BYTE(mcn[9]), BYTE(mcn[10]), BYTE(mcn[11]), BYTE(mcn[12]), 0});
  }
  for (const CueTrack& t : tracks) {
    if (t.isrc.size() == 12) {
      const BYTE ctl = BYTE(t.control << 4 | 3);
      Put(cue, {ctl, t.number, BYTE(t.isrc[0]), BYTE(t.isrc[1]), BYTE(t.isrc[2]), BYTE(t.isrc[3]), BYTE(t.isrc[4]), BYTE(t.isrc[5])});
      Put(cue, {ctl, t.number, BYTE(t.isrc[6]), BYTE(t.isrc[7]), BYTE(t.isrc[8]), BYTE(t.isrc[9]), BYTE(t.isrc[10]), BYTE(t.isrc[11])});
    }
    const BYTE ctlAdr = BYTE(t.control << 4 | 1);
    // Index 0 is left out when there is no pregap, since it must come before index 1.
    if (t.index0 != INT32_MIN && t.index0 < t.index1) Entry(cue, ctlAdr, t.number, 0, t.form, t.index0);
    Entry(cue, ctlAdr, t.number, 1, t.form, t.index1);
    BYTE index = 2;
    for (LONG a : t.indexes) Entry(cue, ctlAdr, t.number, index++, t.form, a);
  }
  const CueTrack& last = tracks.back();
  Entry(cue, BYTE(last.control << 4 | 1), 0xAA, 1, zeroForm(last), leadOut);
  return cue;
}

}  // namespace receng
