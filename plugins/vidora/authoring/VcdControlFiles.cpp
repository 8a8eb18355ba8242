/*
 * Turns a ControlDisc into the byte images of the disc's control files, returned as vectors for
 * the caller to place. MakePsd has to run before two others: it fills the offsets that MakeLot
 * turns into its table, and the length of its result is what MakeInfo expects as psdBytes. Numbers
 * wider than a byte are stored high byte first, while times and disc addresses go out as BCD
 * minutes, seconds and frames. MakeSearchDat stands apart and works from scan points alone.
 */
#include "VcdControlFiles.h"

#include <algorithm>
#include <cstring>

namespace vcdauthor {

namespace {

constexpr size_t kControlBlock = 2048;
constexpr uint16_t kNoOffset = 0xFFFF;

// Holds two decimal digits, so v must stay below 100: 42 becomes 0x42.
uint8_t Bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

void Be16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i));
}

}  // namespace

// With 75 frames to a second and 4500 to a minute, block 480 becomes 630 and is written as 00 08
// 30.
void PutBcdMsf(uint8_t* out, uint32_t lba) {
  const uint32_t a = lba + 150;
  out[0] = Bcd(a / 4500);
  out[1] = Bcd(a / 75 % 60);
  out[2] = Bcd(a % 75);
}

std::vector<uint8_t> MakeInfo(const ControlDisc& disc, uint32_t psdBytes) {
  std::vector<uint8_t> b(kControlBlock, 0);
  std::memcpy(b.data(), disc.superVcd ? "SUPERVCD" : "VIDEO_CD", 8);
  b[8] = disc.superVcd ? 1 : 2;  // version
  b[9] = 0;                      // system profile
  std::memset(&b[10], ' ', 16);
  std::memcpy(&b[10], disc.album.data(), std::min<size_t>(16, disc.album.size()));
  Be16(&b[26], 1);  // volumes
  Be16(&b[28], 1);  // this volume
  // One bit per track, lowest bit first: index 9 sets bit 1 of byte 31. The limit of 98 ends the
  // map in byte 42, clear of the size at 44.
  for (size_t i = 0; i < disc.tracks.size() && i < 98; ++i)
    if (disc.tracks[i].pal) b[30 + i / 8] |= uint8_t(1u << (i % 8));
  PutBe32(&b[44], psdBytes);
  // First segment address 48-50 stays zero: no segment play items.
  b[51] = kOffsetMultiplier;
  Be16(&b[52], uint32_t(disc.lists.size()));
  Be16(&b[54], 0);  // segment items
  return b;
}

std::vector<uint8_t> MakeEntries(const ControlDisc& disc) {
  std::vector<uint8_t> b(kControlBlock, 0);
  std::memcpy(b.data(), "ENTRYVCD", 8);
  b[8] = disc.superVcd ? 1 : 2;
  Be16(&b[10], uint32_t(disc.tracks.size()));
  for (size_t i = 0; i < disc.tracks.size() && i < 500; ++i) {
    b[12 + 4 * i] = Bcd(uint32_t(i + 2));
    PutBcdMsf(&b[13 + 4 * i], disc.tracks[i].entryLba);
  }
  return b;
}

// Works in two passes, because a list may link to one that comes later: every offset must be known
// before the first link is written.
std::vector<uint8_t> MakePsd(const ControlDisc& disc, std::vector<uint32_t>& offsets) {
  offsets.clear();
  uint32_t at = 0;
  for (const ControlList& l : disc.lists) {
    offsets.push_back(at);
    // A 14-byte head plus two bytes per item, rounded up to the multiplier: three items need 20
    // bytes and take 24.
    const uint32_t bytes = uint32_t(14 + 2 * l.items.size());
    at += (bytes + kOffsetMultiplier - 1) / kOffsetMultiplier * kOffsetMultiplier;
  }
  std::vector<uint8_t> b(at, 0);
  // Offsets are stored in units of eight bytes. A negative index gives kNoOffset; any other must
  // be a valid index into disc.lists.
  auto link = [&](int list) { return list < 0 ? kNoOffset : uint16_t(offsets[size_t(list)] / kOffsetMultiplier); };
  for (size_t i = 0; i < disc.lists.size(); ++i) {
    const ControlList& l = disc.lists[i];
    uint8_t* p = &b[offsets[i]];
    p[0] = 0x10;  // play list
    p[1] = uint8_t(l.items.size());
    Be16(p + 2, uint32_t(i + 1));
    Be16(p + 4, link(l.previous));
    Be16(p + 6, link(l.next));
    Be16(p + 8, link(l.ret));
    Be16(p + 10, 0);  // playing time: the items whole
    p[12] = 0;        // wait after the list
    p[13] = uint8_t(l.autoWait);
    for (size_t k = 0; k < l.items.size(); ++k) Be16(p + 14 + 2 * k, uint32_t(l.items[k]));
  }
  return b;
}

std::vector<uint8_t> MakeLot(const std::vector<uint32_t>& offsets) {
  // Slot 0 is zero and slot i + 1 belongs to list i, matching the list ids in MakePsd. Slots
  // without a list stay 0xFFFF.
  std::vector<uint8_t> b(kControlBlock * 32, 0xFF);
  b[0] = b[1] = 0;
  for (size_t i = 0; i < offsets.size() && i < 32767; ++i) Be16(&b[2 + 2 * i], offsets[i] / kOffsetMultiplier);
  return b;
}

std::vector<uint8_t> MakeTracksSvd(const ControlDisc& disc) {
  std::vector<uint8_t> b(kControlBlock, 0);
  std::memcpy(b.data(), "TRACKSVD", 8);
  b[8] = 1;
  b[10] = uint8_t(disc.tracks.size());
  const size_t n = std::min<size_t>(disc.tracks.size(), 98);
  for (size_t i = 0; i < n; ++i) {
    // The small addend keeps a product that lands just under a whole frame from losing that frame;
    // negative times count as zero.
    const uint32_t frames = uint32_t(std::max(0.0, disc.tracks[i].playingSeconds) * 75 + 1e-6);
    const uint32_t s = frames / 75;
    uint8_t* t = &b[11 + 3 * i];
    t[0] = Bcd(std::min<uint32_t>(99, s / 60));
    t[1] = Bcd(s % 60);
    t[2] = Bcd(frames % 75);
    // Contents: one audio stream, motion video in the track's standard.
    b[11 + 3 * n + i] = uint8_t(1 | ((disc.tracks[i].pal ? 7 : 3) << 2));
  }
  return b;
}

std::vector<uint8_t> MakeSearchDat(const std::vector<ScanPoint>& points, double totalSeconds) {
  std::vector<uint32_t> chosen;
  size_t k = 0;
  // The points must be in ascending time, since k only moves forward. Points at 0, 0.4 and 1.2
  // with a total of 1.5 give three entries: the first point, then the second twice. Without points
  // only the 13-byte head is written.
  for (double t = 0; !points.empty() && t < totalSeconds && chosen.size() < 32767; t += 0.5) {
    while (k + 1 < points.size() && points[k + 1].seconds <= t) ++k;
    chosen.push_back(points[k].lba);
  }
  std::vector<uint8_t> b(13 + 3 * chosen.size(), 0);
  std::memcpy(b.data(), "SEARCHSV", 8);
  b[8] = 1;
  Be16(&b[10], uint32_t(chosen.size()));
  b[12] = 1;  // half-second steps
  for (size_t i = 0; i < chosen.size(); ++i) PutBcdMsf(&b[13 + 3 * i], chosen[i]);
  return b;
}

}  // namespace vcdauthor
