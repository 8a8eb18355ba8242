/*
 * Cuts the first access unit out of an MPEG video stream and wraps it as a system stream of whole
 * 2324-byte sectors. CMpegVideoReader::Read has to succeed first, since MuxStill takes the unit
 * and frame rate code it leaves behind. MuxStill writes a header sector, then the video sectors,
 * with the clock reference 1200 ticks further in each. StillDts sets the still's one DTS, and the
 * PTS follows it by a frame period.
 */
#include "MpegStill.h"

#include <cstring>

namespace xtra {

namespace {

constexpr uint8_t kPicture = 0x00, kGroup = 0xB8, kSequence = 0xB3, kSequenceEnd = 0xB7;
constexpr uint8_t kStream = 0xE1;
constexpr size_t kPacketSpace = 2306;   // packet bytes after the 6-byte packet start of a data sector
// 2306 less two STD bytes and two 5-byte time stamps.
constexpr size_t kFirstPayload = 2294;  // with STD field, PTS and DTS
constexpr size_t kLaterPayload = 2304;  // with one stuffing byte and 0x0F
// One sector's time at 75 sectors a second: 90000 / 75 ticks.
constexpr uint64_t kSectorTicks = 1200;

// Spreads a 33-bit time over five bytes as groups of 3, 15 and 15 bits, each closed by a marker
// bit; with prefix 2, 1200 becomes 21 00 01 09 61.
void PutTimeStamp(std::string& out, uint8_t prefix, uint64_t t) {
  out.push_back(char((prefix << 4) | ((t >> 29) & 0x0E) | 1));
  out.push_back(char((t >> 22) & 0xFF));
  out.push_back(char(((t >> 14) & 0xFE) | 1));
  out.push_back(char((t >> 7) & 0xFF));
  out.push_back(char(((t << 1) & 0xFE) | 1));
}

void PutStartCode(std::string& out, uint8_t code) {
  out.append("\0\0\1", 3);
  out.push_back(char(code));
}

void PutBe16(std::string& out, size_t v) {
  out.push_back(char((v >> 8) & 0xFF));
  out.push_back(char(v & 0xFF));
}

void PutPackHeader(std::string& out, uint64_t scr) {
  PutStartCode(out, 0xBA);
  PutTimeStamp(out, 0x2, scr);
  out.append("\x80\x1B\x91", 3);  // marker, mux rate 3528, marker
}

}  // namespace

bool CMpegVideoReader::Read(const std::string& b) {
  unit_.clear();
  // Sequence header after leading zero bytes.
  size_t z = 0;
  while (z < b.size() && b[z] == 0) ++z;
  // h[8] is byte z + 10, hence the bound. Without a match the size and rate members keep their
  // former values. Bytes 16 00 F0 give 352 by 240.
  if (z >= 2 && z + 10 < b.size() && uint8_t(b[z]) == 1 && uint8_t(b[z + 1]) == kSequence) {
    const auto* h = reinterpret_cast<const uint8_t*>(b.data()) + z + 2;
    horizontalSize = (h[0] << 4) | (h[1] >> 4);
    verticalSize = ((h[1] & 0x0F) << 8) | h[2];
    aspectRatio = h[3] >> 4;
    frameRateCode = h[3] & 0x0F;
    bitRate = (uint32_t(h[4]) << 10) | (uint32_t(h[5]) << 2) | (h[6] >> 6);
    vbvBufferSize = ((h[7] & 0x1F) << 5) | (h[8] >> 3);
  }
  // A unit may run sequence, group, picture; a code that would begin the next one ends it and is
  // left out. Slice and other codes pass without changing last.
  int last = -1;  // the last of picture, group and sequence start codes passed
  for (size_t p = 0; p + 3 < b.size(); ++p) {
    if (b[p] != 0 || b[p + 1] != 0 || b[p + 2] != 1) continue;
    const uint8_t code = uint8_t(b[p + 3]);
    bool stop = false;
    if (code == kPicture) {
      stop = last == kPicture;
    } else if (code == kGroup) {
      stop = last == kGroup || last == kPicture;
    } else if (code == kSequence) {
      stop = last != -1;
    } else if (code == kSequenceEnd) {
      unit_.assign(b, 0, p);
      if (unit_.size() & 1) unit_.push_back('\0');
      return !unit_.empty();
    } else {
      continue;
    }
    if (stop) {
      unit_.assign(b, 0, p);
      return !unit_.empty();
    }
    last = code;
    p += 3;
  }
  // Running out of bytes does not count as an end: an unterminated picture is refused.
  return false;
}

double FramePeriodTicks(int code) {
  // Quarter ticks keep the table in integers: code 1 gives 15015 / 4 = 3753.75. Codes 9 to 15 are
  // zero-filled.
  static const int kQuarterTicks[16] = {0, 15015, 15000, 14400, 12012, 12000, 7200, 6006, 6000};
  return code >= 0 && code < 16 ? kQuarterTicks[code] / 4.0 : 0.0;
}

// For scr 0 and n 5000: 1200, plus 1200 for the first 2294 bytes, 1200 for the next 2304, 207 + 11
// for the last 402, and 1, make 3819.
uint64_t StillDts(uint64_t scr, size_t n) {
  uint64_t dts = scr + kSectorTicks;
  if (n > kFirstPayload) {
    dts += kSectorTicks;
    n -= kFirstPayload;
    while (n > kLaterPayload) {
      dts += kSectorTicks;
      n -= kLaterPayload;
    }
  }
  if (n != 0) dts += n * kSectorTicks / kForm2Bytes + 11;
  return dts + 1;
}

std::string MuxStill(const std::string& unit, int frameRateCode) {
  uint64_t scr = 0;
  const uint64_t dts = StillDts(scr, unit.size());
  const uint64_t pts = dts + uint64_t(FramePeriodTicks(frameRateCode) + 0.5);
  std::string d = unit;
  d.append("\0\0\1\xB7", 4);

  std::string out;
  // Header sector: system header and a padding packet.
  PutPackHeader(out, scr);
  PutStartCode(out, 0xBB);
  PutBe16(out, 9);
  out.append("\x80\x1B\x91\x01\xE1\xFF\xE1\xE0\x2E", 9);
  PutStartCode(out, 0xBE);
  PutBe16(out, 2291);
  out.push_back('\x0F');
  out.append(2290, '\xFF');
  scr += kSectorTicks;

  auto stdAndStamps = [&](std::string& o) {
    o.append("\x60\x2E", 2);
    PutTimeStamp(o, 0x3, pts);
    PutTimeStamp(o, 0x1, dts);
  };
  size_t at = 0;
  bool first = true;
  if (d.size() - at >= kFirstPayload) {
    PutPackHeader(out, scr);
    PutStartCode(out, kStream);
    PutBe16(out, kPacketSpace);
    stdAndStamps(out);
    out.append(d, at, kFirstPayload);
    at += kFirstPayload;
    scr += kSectorTicks;
    first = false;
    // A rest of 2304 or 2305 bytes is left to the last packet, whose header can be one byte
    // shorter.
    while (d.size() - at >= kPacketSpace) {
      PutPackHeader(out, scr);
      PutStartCode(out, kStream);
      PutBe16(out, kPacketSpace);
      out.append("\xFF\x0F", 2);
      out.append(d, at, kLaterPayload);
      at += kLaterPayload;
      scr += kSectorTicks;
    }
  }
  // Last sector: the rest, then stuffing or a padding packet with the end code.
  const size_t r = d.size() - at;
  std::string header;
  if (first)
    stdAndStamps(header);
  else
    header.push_back('\x0F');
  // Makes length even, so space and padding below are even too.
  size_t stuffing = (header.size() + r) & 1;
  size_t length = header.size() + r + stuffing;
  const size_t space = kPacketSpace - length;
  // A padding packet and the end code take 10 bytes besides the fill, which needs two, so a
  // smaller space becomes stuffing.
  if (space < 12) {
    stuffing += space;
    length = kPacketSpace;
  }
  PutPackHeader(out, scr);
  PutStartCode(out, kStream);
  PutBe16(out, length);
  out.append(stuffing, '\xFF');
  out += header;
  out.append(d, at, r);
  if (space >= 12) {
    const size_t padding = space - 10;
    PutStartCode(out, 0xBE);
    PutBe16(out, padding);
    std::string pad(padding, '\xFF');
    pad[(padding & 1) ? 0 : 1] = '\x0F';
    out += pad;
    PutStartCode(out, 0xB9);
  }
  return out;
}

}  // namespace xtra
