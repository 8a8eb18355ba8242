#include "TrackFormat.h"

#include <cstring>

#include "CdSector.h"
#include "TrackFeed.h"

namespace receng {

namespace {

// Bytes of a block of each data mode in a source.
constexpr DWORD kModeBytes[11] = {2048, 2056, 2324, 2332, 2336, 2340, 2352, 2352, 2352, 2352, 96};

// 0 audio, 1 mode 1, 2 mode 2.
int ModeClass(const RECJOB_TRACK& t) { return t.trackMode >= 2 ? 2 : t.trackMode; }

}  // namespace

DWORD PregapBefore(const RECJOB_TRACK* previous, const RECJOB_TRACK& track) {
  const DWORD given = (track.flags & 0x1E00) ? track.pregap : 0;
  DWORD least = 0;
  if (!previous) least = 150;
  else if (ModeClass(*previous) != ModeClass(track)) least = ModeClass(track) == 0 ? 150 : 225;
  return given > least ? given : least;
}

DWORD PregapInSource(const RECJOB_TRACK& t) {
  return ((t.flags & 0x1000) || (t.flags & 0x0600) == 0x0600) ? t.pregap : 0;
}

DWORD PostgapAfter(const RECJOB_TRACK& track, const RECJOB_TRACK* next, const BlockFormat& format) {
  constexpr DWORD kPostgap = 150;
  if (!next || ModeClass(track) == 0 || ModeClass(*next) != 0) return 0;
  if (track.flags & 0x2000) return 0;  // the host knows its data ends empty (a data disc's run-out)
  const DWORD sourceBlocks = PregapInSource(track) + track.length;
  return TrackFeed::EndsWithEmptyBlocks(track, format.sourceBytes, sourceBlocks, kPostgap) ? 0 : kPostgap;
}

BlockFormat FormatFor(const RECJOB_TRACK& t, WriteStyle style, bool dvd) {
  BlockFormat f;
  if (t.dataMode > 9) return f;
  f.sourceBytes = kModeBytes[t.dataMode] + (t.subMode == 1 || t.subMode == 2 ? 96 : 0);
  if (dvd) {
    if (t.dataMode != 0) f.sourceBytes = 0;  // a DVD takes 2048-byte blocks only
    f.writeBytes = 2048;
    return f;
  }
  f.audio = t.trackMode == 0;
  const bool mode2 = t.trackMode >= 2;
  if (f.audio || t.dataMode >= 6) {
    f.writeBytes = 2352;
    f.blockType = 0;
    f.cueForm = f.audio ? 0x00 : mode2 ? 0x31 : 0x11;
    if (f.audio && t.dataMode < 6) f.sourceBytes = 0;  // audio comes in 2352-byte blocks only
    if (style == WriteStyle::kRaw) f.writeBytes = 2448, f.blockType = 3;
    return f;
  }
  if (style == WriteStyle::kRaw) {
    // The host makes the whole sector (sync, header, EDC, ECC) and its 96 raw P-W subchannel bytes.
    if (!mode2 && t.dataMode != 0) f.sourceBytes = 0;
    f.writeBytes = 2448;
    f.blockType = 3;
    return f;
  }
  switch (t.dataMode) {
    case 0:
      f.writeBytes = 2048;
      f.blockType = mode2 ? 10 : 8;
      f.cueForm = mode2 ? 0x20 : 0x10;
      break;
    case 1:
      f.writeBytes = style == WriteStyle::kSessionAtOnce ? 2048 : 2056;
      f.blockType = 11;
      f.cueForm = 0x20;
      break;
    case 2:
      f.writeBytes = style == WriteStyle::kSessionAtOnce ? 2336 : 2324;
      f.blockType = 12;
      f.cueForm = 0x30;
      break;
    case 3:
      f.writeBytes = style == WriteStyle::kSessionAtOnce ? 2336 : 2332;
      f.blockType = 13;
      f.cueForm = 0x30;
      break;
    default:  // 2336, and 2340 without its header
      f.writeBytes = 2336;
      f.blockType = 9;
      f.cueForm = 0x30;
      break;
  }
  if (!mode2 && t.dataMode != 0) f.sourceBytes = 0;  // Mode 2 data in a Mode 1 track
  return f;
}

bool WrittenAsItStands(const BlockFormat& f, WORD dataMode) {
  return f.sourceBytes == f.writeBytes && (dataMode == 0 || dataMode == 4 || dataMode == 7 || dataMode == 8 ||
                                           (dataMode <= 3 && f.writeBytes != 2336));
}

void ConvertBlock(const BlockFormat& f, WORD dataMode, const BYTE* in, BYTE* out) {
  static const BYTE kForm2Subheader[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
  if (f.writeBytes == 2048 && dataMode == 1) {
    std::memcpy(out, in + 8, 2048);  // session at once takes Form 1 user data without its subheader
  } else if (f.writeBytes == 2336 && dataMode == 2) {
    std::memcpy(out, kForm2Subheader, 8);
    std::memcpy(out + 8, in, 2324);
    std::memset(out + 2332, 0, 4);  // a Form 2 EDC of zero means none
  } else if (f.writeBytes == 2336 && dataMode == 3) {
    std::memcpy(out, in, 2332);
    std::memset(out + 2332, 0, 4);
  } else if (dataMode == 5) {
    std::memcpy(out, in + 4, 2336);
  } else {
    std::memcpy(out, in, f.writeBytes);
    // 6: audio with the most significant byte first; 9: a scrambled sector (the scrambler is its own
    // inverse). 7 (audio, least significant byte first) and 8 (an unscrambled sector) go as they are.
    if (dataMode == 9) cdsector::Scramble(out);
    if (dataMode == 6)
      for (DWORD i = 0; i + 1 < f.writeBytes; i += 2) std::swap(out[i], out[i + 1]);
  }
}

BYTE ControlOf(const RECJOB_TRACK& t) {
  BYTE control = t.trackMode == 0 ? 0 : 4;
  if (t.flags & 0x0002) control |= 2;
  if (t.trackMode == 0 && (t.flags & 0x0001)) control |= 1;
  return control;
}

}  // namespace receng
