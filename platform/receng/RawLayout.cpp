#include "RawLayout.h"

#include <cstring>

#include "CdSector.h"
#include "Subchannel.h"
#include "TrackFormat.h"

namespace receng {

namespace {

BYTE Bcd(LONG v) { return BYTE(v / 10 << 4 | v % 10); }

// Minutes, seconds and frames of a block count.
void PutMsf(BYTE* at, LONG blocks) {
  if (blocks < 0) blocks += 450000;
  at[0] = Bcd(blocks / 4500);
  at[1] = Bcd(blocks / 75 % 60);
  at[2] = Bcd(blocks % 75);
}

// Address of an absolute position (LBA 0 = 00:02:00).
void PutAddress(BYTE* at, LONG lba) { PutMsf(at, lba + 150); }

// The lead-in's TOC: each entry three times in turn.
void LeadInQ(const RawSession& s, LONG lba, BYTE* q) {
  struct Entry {
    BYTE adr, control, point;
    LONG address;  // INT32_MIN: the PMIN/PSEC bytes below
    BYTE pmin, psec;
  };
  std::vector<Entry> toc;
  const RawTrack& first = s.tracks.front();
  const RawTrack& last = s.tracks.back();
  toc.push_back({1, first.control, 0xA0, INT32_MIN, Bcd(first.number), s.discType});
  toc.push_back({1, last.control, 0xA1, INT32_MIN, Bcd(last.number), 0});
  toc.push_back({1, last.control, 0xA2, s.leadOut, 0, 0});
  for (const RawTrack& t : s.tracks) toc.push_back({1, t.control, Bcd(t.number), t.start, 0, 0});
  if (s.nextSession) toc.push_back({5, first.control, 0xB0, s.lastLeadOut, 0, 0});
  const LONG k = lba - s.leadInStart;
  const Entry& e = toc[size_t(k / 3) % toc.size()];
  q[0] = BYTE(e.control << 4 | e.adr);
  q[1] = 0;
  q[2] = e.point;
  if (e.point == 0xB0) {
    PutAddress(q + 3, s.nextProgramArea);
    q[6] = 0x01;  // one pointer of this kind in the lead-in
  } else {
    PutMsf(q + 3, k);
  }
  if (e.address == INT32_MIN) {
    q[7] = e.pmin;
    q[8] = e.psec;
  } else {
    PutAddress(q + 7, e.address);
  }
}

void CatalogueQ(const std::string& mcn, BYTE control, BYTE* q) {
  q[0] = BYTE(control << 4 | 2);
  for (int i = 0; i < 13; ++i) q[1 + i / 2] |= BYTE(((mcn[size_t(i)] - '0') & 0x0F) << (i % 2 ? 0 : 4));
}

// ISRC: country and owner as five 6-bit codes ('0' = 0, 'A' = 17), year and serial as seven digits.
void IsrcQ(const std::string& isrc, BYTE control, BYTE* q) {
  q[0] = BYTE(control << 4 | 3);
  uint64_t bits = 0;
  for (int i = 0; i < 5; ++i) {
    const char c = isrc[size_t(i)];
    const unsigned code = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'A' && c <= 'Z' ? unsigned(c - 'A' + 17) : 0;
    bits = bits << 6 | code;
  }
  bits <<= 2;
  for (int i = 0; i < 4; ++i) q[1 + i] = BYTE(bits >> (24 - 8 * i));
  for (int i = 0; i < 7; ++i) q[5 + i / 2] |= BYTE(((isrc[size_t(5 + i)] - '0') & 0x0F) << (i % 2 ? 0 : 4));
}

}  // namespace

LONG LeadOutBlocks(bool firstSession) { return firstSession ? 6750 : 2250; }

void RawQ(const RawSession& s, size_t trackIndex, LONG lba, BYTE* q, bool& p) {
  std::memset(q, 0, 12);
  p = false;
  if (lba < s.tracks.front().pregapStart) {
    LeadInQ(s, lba, q);
    cdsector::PutQCrc(q);
    return;
  }
  if (lba >= s.leadOut) {
    const RawTrack& last = s.tracks.back();
    q[0] = BYTE(last.control << 4 | 1);
    q[1] = 0xAA;
    q[2] = 1;
    PutMsf(q + 3, lba - s.leadOut);
    PutAddress(q + 7, lba);
    p = (lba - s.leadOut) / 150 % 2 == 0 || lba - s.leadOut < 150;  // 2 Hz after its first two seconds
    cdsector::PutQCrc(q);
    return;
  }
  const RawTrack& t = s.tracks[trackIndex];
  int index = lba < t.start ? 0 : 1;
  LONG segment = lba < t.start ? t.pregapStart : t.start;
  for (size_t i = 0; i < t.indexes.size(); ++i)
    if (lba >= t.indexes[i]) index = int(i) + 2, segment = t.indexes[i];
  const LONG absolute = lba + 150;
  // Catalogue and ISRC frames take one block in a hundred each, never a segment's first block (where a
  // reader finds the track and index change) and never in a pause.
  if (index > 0 && lba > segment && lba + 1 < s.leadOut) {
    if (s.mcn.size() == 13 && absolute % 100 == 17) {
      CatalogueQ(s.mcn, t.control, q);
      q[9] = Bcd(absolute % 75);
      cdsector::PutQCrc(q);
      return;
    }
    if (t.isrc.size() == 12 && absolute % 100 == 67) {
      IsrcQ(t.isrc, t.control, q);
      q[9] = Bcd(absolute % 75);
      cdsector::PutQCrc(q);
      return;
    }
  }
  p = index == 0;
  q[0] = BYTE(t.control << 4 | 1);
  q[1] = Bcd(t.number);
  q[2] = Bcd(index);
  PutMsf(q + 3, lba < t.start ? t.start - lba : lba - t.start);
  PutAddress(q + 7, lba);
  cdsector::PutQCrc(q);
}

void RawMainChannel(const RECJOB_TRACK& t, const BYTE* source, LONG lba, BYTE* out) {
  static const BYTE kForm2Subheader[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
  static const BYTE kZero[2352] = {};
  if (t.trackMode == 0) {  // audio: samples as they come (swapped into order where the source says)
    if (!source) {
      std::memset(out, 0, 2352);
      return;
    }
    BlockFormat f;
    f.writeBytes = 2352;
    ConvertBlock(f, t.dataMode, source, out);
    return;
  }
  const bool mode2 = t.trackMode >= 2;
  if (!source) {
    if (mode2) cdsector::EncodeMode2Form2(lba, kForm2Subheader, kZero, out);
    else cdsector::EncodeMode1(lba, kZero, out);
  } else {
    switch (t.dataMode) {
      case 0:
        if (mode2) cdsector::EncodeMode2Form1(lba, kZero, source, out);
        else cdsector::EncodeMode1(lba, source, out);
        break;
      case 1:
        cdsector::EncodeMode2Form1(lba, source, source + 8, out);
        break;
      case 2:
        cdsector::EncodeMode2Form2(lba, kForm2Subheader, source, out);
        break;
      case 3:
        cdsector::EncodeMode2Form2(lba, source, source + 8, out);
        break;
      case 4:
      case 5:  // 2336 bytes as they stand (2340: after the header), EDC and ECC included where they are
        cdsector::EncodeMode2(lba, source + (t.dataMode == 5 ? 4 : 0), out);
        break;
      case 7:  // already scrambled
        std::memcpy(out, source, 2352);
        return;
      default:  // whole sectors as they are
        std::memcpy(out, source, 2352);
        break;
    }
  }
  cdsector::Scramble(out);
}

}  // namespace receng
