// Raw disc at once: write type RAW with 2352-byte blocks and 96 raw P-W subchannel bytes. The host
// writes the lead-in (the TOC in Q, CD-Text in R-W), every pregap, track and index with its Q positions,
// catalogue number and ISRC, data sectors whole and scrambled, and the lead-out.
#include <algorithm>
#include <cstring>

#include "JobWriter.h"
#include "Subchannel.h"
#include "TrackFeed.h"

namespace receng {

namespace {

constexpr DWORD kRawBlockBytes = 2448;
constexpr DWORD kSpanBlocks = 32;

}  // namespace

void JobWriter::ComposeRaw(const RECJOB_TRACK& t, const BYTE* source, LONG lba, BYTE* out) const {
  RawMainChannel(t, source, lba, out);
  BYTE q[12];
  bool p = false;
  RawQ(*raw_, rawTrack_, lba, q, p);
  cdsector::InterleaveSubchannel(p, q, nullptr, out + 2352);
}

DWORD JobWriter::WriteRawSpan(const RECJOB_TRACK& t, LONG from, LONG to, const std::vector<BYTE>& rw) {
  const DWORD rwBlocks = DWORD(rw.size() / 96);
  std::vector<BYTE> chunk(kSpanBlocks * kRawBlockBytes);
  for (Unit& u : units_) u.next = from;
  ForgetDriveBuffer();
  for (LONG lba = from; lba < to;) {
    const DWORD n = DWORD(std::min<LONG>(kSpanBlocks, to - lba));
    for (DWORD i = 0; i < n; ++i) {
      BYTE* block = &chunk[i * kRawBlockBytes];
      const LONG a = lba + LONG(i);
      ComposeRaw(t, nullptr, a, block);
      if (rwBlocks)  // CD-Text packs repeat through the lead-in
        for (int k = 0; k < 96; ++k) block[2352 + k] |= rw[size_t((a - from) % LONG(rwBlocks)) * 96 + size_t(k)] & 0x3F;
    }
    if (DWORD c = WriteBlocks(chunk.data(), n, kRawBlockBytes)) {
      const DWORD code = DeviceCode(c, lba);
      Ask(code, kCancelAll, DWORD(lba), code == c ? 0 : c);
      return code;
    }
    lba += LONG(n);
    status_.trackDone += n;
    ReadDriveBuffer();
    ShowBuffer(0, 1);
    if (!Report()) return Ask(RE_USER_ABORT, kCancelAll, 0), RE_USER_ABORT;
  }
  return 0;
}

DWORD JobWriter::WriteRaw(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate) {
  RECJOB_TRACK* leadIn = nullptr;
  std::vector<RECJOB_TRACK*> tracks;
  std::vector<DWORD> pregaps, postgaps;
  DWORD total = 0;
  for (RECJOB_TRACK* t = session.firstTrack; t; t = t->next) {
    if (DWORD code = OpenTrack(*t)) return code;
    if (IsLeadIn(*t)) {
      leadIn = t;
      continue;
    }
    const BlockFormat format = FormatFor(*t, WriteStyle::kRaw, false);
    if (!format.sourceBytes) return Ask(RE_UNSUPPORTED, kCancelAll, 0), RE_UNSUPPORTED;
    pregaps.push_back(PregapBefore(tracks.empty() ? nullptr : tracks.back(), *t));
    postgaps.push_back(PostgapAfter(*t, t->next, format));
    tracks.push_back(t);
    total += pregaps.back() + t->length + postgaps.back();
  }
  if (DWORD code = PrepareMedium(disc, total - pregaps.front())) return Ask(code, kCancelAll, 0), code;
  const Unit& first = *std::find_if(units_.begin(), units_.end(), [](const Unit& u) { return u.live; });
  // The lead-in lies before the first pregap; a recorder that does not tell where it starts cannot be
  // written raw.
  const LONG firstPregap = first.next - LONG(pregaps.front());
  if (first.medium.leadInStart >= firstPregap || first.medium.leadInStart < firstPregap - 30000)
    return Ask(RE_UNSUPPORTED, kCancelAll, 0), RE_UNSUPPORTED;

  RawSession layout;
  layout.leadInStart = first.medium.leadInStart;
  layout.discType = SessionFormat(session);
  const bool firstSession = first.medium.status == 0;
  if (&session == disc.firstSession && disc.mcn[0]) layout.mcn.assign(disc.mcn, strnlen(disc.mcn, 13));
  LONG pos = firstPregap;
  for (size_t k = 0; k < tracks.size(); ++k) {
    const RECJOB_TRACK& t = *tracks[k];
    RawTrack r;
    r.number = BYTE(first.medium.nextTrack + k);
    r.control = ControlOf(t);
    r.pregapStart = pos;
    r.start = pos + LONG(pregaps[k]);
    std::vector<DWORD> offsets(t.indexes, t.indexes + t.indexCount);
    std::sort(offsets.begin(), offsets.end());
    for (DWORD o : offsets)
      if (o > 0 && o < t.length) r.indexes.push_back(r.start + LONG(o));
    if (t.flags & 0x0800) r.isrc.assign(t.isrc, strnlen(t.isrc, 12));
    pos = r.start + LONG(t.length + postgaps[k]);
    layout.tracks.push_back(r);
  }
  layout.leadOut = pos;
  layout.nextSession = session.closing != 3;
  layout.nextProgramArea = pos + LeadOutBlocks(firstSession) + 4500 + 150;
  layout.lastLeadOut = first.medium.capacity;

  WriteParameters wp = SessionParameters(disc, session, simulate, 3);
  wp.control = layout.tracks.front().control;
  wp.blockType = 3;
  wp.sessionFormat = layout.discType;
  if (DWORD code = SendParameters(wp)) return Ask(code, kCancelAll, 0), code;

  std::vector<BYTE> rw;
  if (leadIn && leadIn->length) {
    rw.resize(size_t(leadIn->length) * 96);
    TrackFeed feed(*leadIn, 96, leadIn->length, restart_);
    DWORD code = feed.Open();
    if (!code) code = feed.Next(rw.data(), leadIn->length);
    if (feed.Started()) readTrack_ = leadIn, restart_ = true;
    if (code) return Ask(code, kCancelAll, 0), code;
  }
  raw_ = &layout;
  struct Reset {
    JobWriter* w;
    ~Reset() { w->raw_ = nullptr, w->rawTrack_ = 0; }
  } reset{this};

  status_.track = 0;
  status_.trackDone = 0;
  status_.trackLength = DWORD(firstPregap - layout.leadInStart);
  if (!Report()) return Ask(RE_USER_ABORT, kCancelAll, 0), RE_USER_ABORT;
  if (DWORD code = WriteRawSpan(*tracks.front(), layout.leadInStart, firstPregap, rw)) return code;
  for (Unit& u : units_) u.next = firstPregap;
  for (size_t k = 0; k < tracks.size(); ++k) {
    rawTrack_ = k;
    RECJOB_TRACK& t = *tracks[k];
    const DWORD inSource = std::min(PregapInSource(t), pregaps[k]);
    if (DWORD c = WriteTrackData(t, FormatFor(t, WriteStyle::kRaw, false), inSource, pregaps[k] - inSource, false,
                                 kCancelAll, postgaps[k]))
      return c;
  }
  status_.track = 170;
  status_.trackDone = 0;
  status_.trackLength = DWORD(LeadOutBlocks(firstSession));
  if (DWORD code = WriteRawSpan(*tracks.back(), layout.leadOut, layout.leadOut + LeadOutBlocks(firstSession), {}))
    return code;
  if (const DWORD code = SynchronizeCaches()) return Ask(code, kCancelAll, 0), code;
  return 0;
}

}  // namespace receng
