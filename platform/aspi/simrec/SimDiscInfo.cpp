// What the unit tells of the disc: disc and track information, the TOC in its forms, capacity and the Q
// subchannel codes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "SimRecorder.h"
#include "SimReply.h"

namespace simrec {

namespace {

// Fills the four-byte address slot that the TOC and disc information replies share: a big-endian
// block address, or a zero byte followed by minute, second and frame. Block 0 in the second form
// reads 0, 0, 2, 0, because CD time runs 150 frames ahead of the block address. The caller must
// have four bytes left at p.
void PutAddress(uint8_t* p, int32_t address, bool msf) {
  if (!msf) {
    PutBe32(p, uint32_t(address));
    return;
  }
  p[0] = 0;
  ToMsf(address, p[1], p[2], p[3]);
}

// Callers OR the result into the low nibble of byte 6, beside the flag bits, so a value must stay
// below 0x10.
uint8_t DataMode(const SimTrack& t) {
  return t.kind == TrackKind::kAudio ? 0x0F : t.kind == TrackKind::kMode1 ? 0x01 : 0x02;
}

// Tracks of closed sessions: what a TOC shows.
std::vector<const SimTrack*> TocTracks(const SimDisc& disc) {
  std::vector<const SimTrack*> list;
  // A session number is used as an index less one, which holds while sessions are numbered from 1
  // without gaps; the size test runs first so the lookup stays in range. The pointers lead into
  // disc.tracks and are good only until that vector changes. Disc order is kept, so front() and
  // back() give the first and last track.
  for (const SimTrack& t : disc.tracks)
    if (t.session <= int(disc.sessions.size()) && disc.sessions[size_t(t.session - 1)].closed) list.push_back(&t);
  return list;
}

}  // namespace

// Picks the disc status, the state of the last session and its track range from one chain of
// cases, then packs them into a 34-byte reply. The order of the cases matters: a formatted DVD+RW
// may hold no tracks and must not be taken for a blank disc.
void SimRecorder::ReadDiscInformation(Reply& r) {
  if (!NeedMedium(r)) return;
  if (r.cdb[1] & 0x07) {  // only the standard disc information
    // Sense 05/24/00 is "illegal request, invalid field in CDB", the answer used here for requests
    // the unit does not support or cannot resolve.
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  SimDisc& disc = file_.Disc();
  const bool cd = IsCd(disc.medium);
  std::vector<uint8_t> d(34, 0);
  // The length field leaves out its own two bytes: 34 - 2 = 32.
  PutBe16(&d[0], 32);
  int status, lastState;
  int sessions = int(disc.sessions.size()), firstInLast, lastInLast;
  const int trackCount = int(disc.tracks.size());
  if (disc.medium == Medium::kDvdPlusRw) {
    status = disc.formatted ? 2 : 0;
    lastState = disc.formatted ? 3 : 0;
    sessions = 1;
    firstInLast = lastInLast = 1;
  } else if (disc.finalized || disc.medium == Medium::kCdRom) {
    status = 2;
    lastState = 3;
    // The last track number stands in for the first one too, until the loop finds the earliest
    // track of the last session.
    firstInLast = lastInLast = trackCount;
    for (const SimTrack& t : disc.tracks)
      if (t.session == sessions) {
        firstInLast = t.number;
        break;
      }
  } else if (disc.Blank()) {
    status = 0;
    lastState = 0;
    sessions = 1;
    firstInLast = lastInLast = 1;
  } else if (disc.OpenSession()) {
    status = 1;
    lastState = 1;
    firstInLast = trackCount;
    for (const SimTrack& t : disc.tracks)
      if (t.session == sessions) {
        firstInLast = t.number;
        break;
      }
    // With no track open, the range also takes in the track that could be written next. Two closed
    // tracks in an open session 1 give first 1 and last 3.
    lastInLast = disc.OpenTrack() ? trackCount : trackCount + 1;
  } else {
    // Every session is closed but the disc still takes more, so the empty session to come is
    // reported as the last one. One closed session with three tracks gives 2 sessions, with first
    // and last track both 4.
    status = 1;
    lastState = 0;
    sessions += 1;
    firstInLast = lastInLast = trackCount + 1;
  }
  // Bit 4 is the erasable flag, bits 2-3 the state of the last session, bits 0-1 the disc status.
  // A CD-RW with an open session gives 0x10 | 1 << 2 | 1 = 0x15; a finalized CD-R gives 3 << 2 | 2
  // = 0x0E.
  d[2] = uint8_t((IsErasable(disc.medium) ? 0x10 : 0) | lastState << 2 | status);
  d[3] = 1;
  d[4] = uint8_t(sessions);
  d[5] = uint8_t(firstInLast);
  d[6] = uint8_t(lastInLast);
  d[7] = 0x20 | (disc.medium == Medium::kDvdPlusRw && disc.formatted ? 3 : 0);  // unrestricted use
  d[8] = cd ? disc.discType : 0xFF;
  // The exact size test guards the fixed eight-byte copy and keeps the valid bit clear when there
  // is no bar code.
  if (cd && disc.barcode.size() == 8) {  // disc bar code valid
    d[7] |= 0x40;
    std::memcpy(&d[24], disc.barcode.data(), 8);
  }
  d[9] = uint8_t(sessions >> 8);
  const bool open = status != 2;
  // An appendable or blank disc reports where the next lead-in starts and the last possible
  // lead-out. A complete disc has neither, and both fields are filled with ones.
  if (open && cd) {
    PutAddress(&d[16], disc.NextLeadIn(), true);
    PutAddress(&d[20], disc.capacity, true);
  } else if (open) {
    PutBe32(&d[16], 0);
    PutBe32(&d[20], uint32_t(disc.capacity));
  } else {
    PutBe32(&d[16], 0xFFFFFFFF);
    PutBe32(&d[20], 0xFFFFFFFF);
  }
  Put(r, d, Be16(r.cdb + 7));
}

// The physical format information of a DVD (format 0 of layer 0): the book type of the medium and the
// disc size (a disc holding no more than an 8 cm disc is one).
void SimRecorder::ReadDvdStructure(Reply& r) {
  if (!NeedMedium(r)) return;
  const SimDisc& disc = file_.Disc();
  if (IsCd(disc.medium)) {  // cannot read medium: incompatible format
    Fail(r, 0x05, 0x30, 0x02);
    return;
  }
  if (r.cdb[7] != 0x00 || r.cdb[6] != 0) {  // only the physical format of layer 0
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  constexpr int32_t kSmallDvdBlocks = 712891;  // 8 cm DVD±R
  std::vector<uint8_t> d(4 + 2048, 0);
  // 4 header bytes and 2048 of descriptor make 2052, less the two bytes of the length field
  // itself.
  PutBe16(&d[0], 2050);
  uint8_t book = 0x0;
  switch (disc.medium) {
    case Medium::kDvdMinusR: book = 0x2; break;
    case Medium::kDvdMinusRw: book = 0x3; break;
    case Medium::kDvdPlusRw: book = 0x9; break;
    case Medium::kDvdPlusR: book = 0xA; break;
    default: break;
  }
  d[4] = uint8_t(book << 4);
  d[5] = uint8_t((disc.capacity <= kSmallDvdBlocks ? 0x10 : 0x00) | 0x0F);  // size; no maximum rate given
  d[6] = 0x01;                                                          // one layer, recordable
  PutBe32(&d[8], 0x030000);                                             // first data sector
  // Physical sector numbers start at 0x030000 for block 0, so the last is that plus capacity - 1.
  // A capacity of 712891 gives 0x0DE0BA. The fields are three bytes wide; writing them as 32 bits
  // leaves the byte in front zero.
  PutBe32(&d[12], uint32_t(0x030000 + disc.capacity - 1));              // last data sector
  Put(r, d, Be16(r.cdb + 8));
}

// Resolves the request to a recorded track or to the "invisible" track, the one that would be
// written next. A pending cue sheet and a formatted DVD+RW get replies of their own, and a request
// that matches nothing is refused.
void SimRecorder::ReadTrackInformation(Reply& r) {
  if (!NeedMedium(r)) return;
  SimDisc& disc = file_.Disc();
  // Type 0 looks up by block address, 1 by track number, 2 by session number.
  const int type = r.cdb[1] & 0x03;
  const uint32_t value = Be32(r.cdb + 2);
  const int trackCount = int(disc.tracks.size());
  // While a track is open, writing continues there, so no invisible track is offered until it is
  // closed.
  const bool appendable = disc.NextTrackStart() >= 0 && !disc.OpenTrack();
  const SimTrack* track = nullptr;
  bool invisible = false;
  // This has to come before the normal lookup, which would answer 0xFF from the open track or the
  // next track start rather than from saoStart_.
  if (!cueSheet_.empty() && type == 1 && value == 0xFF) {
    // Until the cue sheet's area is written, the next writable address is the session's first one.
    std::vector<uint8_t> d(36, 0);
    PutBe16(&d[0], 34);
    const SimSession* session = disc.OpenSession();
    const SimTrack* first = nullptr;
    for (const SimTrack& t : disc.tracks)
      if (session && t.session == session->number) {
        first = &t;
        break;
      }
    if (!first) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    const int32_t free = disc.capacity - saoStart_;
    d[2] = uint8_t(first->number);
    d[3] = uint8_t(first->session);
    d[5] = first->control;
    d[6] = uint8_t(0x40 | DataMode(*first));  // blank
    d[7] = 0x01;                               // next writable address valid
    PutBe32(&d[8], uint32_t(saoStart_));
    PutBe32(&d[12], uint32_t(saoStart_));
    PutBe32(&d[16], uint32_t(free));
    PutBe32(&d[24], uint32_t(free));
    // Nothing is recorded yet, so the last recorded address is the block before the start.
    PutBe32(&d[28], uint32_t(saoStart_ - 1));
    Put(r, d, Be16(r.cdb + 7));
    return;
  }
  if (type == 0) {
    track = disc.TrackAt(int32_t(value));
    // An address between the last track and the next track's start belongs to neither, and ends in
    // the refusal below.
    if (!track && appendable && int32_t(value) >= disc.NextTrackStart()) invisible = true;
  } else if (type == 1) {
    if (value == 0xFF) {
      if (disc.OpenTrack()) track = disc.OpenTrack();
      else invisible = appendable;
    } else if (value >= 1 && value <= uint32_t(trackCount)) {
      // Relies on track numbers running from 1 without gaps, in vector order.
      track = &disc.tracks[value - 1];
    } else if (value == uint32_t(trackCount) + 1 && appendable) {
      invisible = true;
    }
  } else if (type == 2) {
    for (const SimTrack& t : disc.tracks)
      if (uint32_t(t.session) == value) {
        track = &t;
        break;
      }
    // The session is either the open one while it has no tracks yet, or the one after the last
    // closed. With two sessions, both closed, only 3 matches here; with the second open, only 2
    // does.
    if (!track && appendable && value == disc.sessions.size() + (disc.OpenSession() ? 0 : 1))
      invisible = true;
  }
  // A formatted DVD+RW without a matching track is shown as one track over the whole capacity. A
  // request by track number gets this reply only up to number 1.
  if (disc.medium == Medium::kDvdPlusRw && disc.formatted && !track && (type != 1 || value <= 1)) {
    SimTrack whole;
    whole.length = disc.capacity;
    whole.closed = true;
    std::vector<uint8_t> d(36, 0);
    PutBe16(&d[0], 34);
    d[2] = 1;
    d[3] = 1;
    d[5] = 0x07;
    d[6] = 0x11;
    d[7] = 0x01;
    PutBe32(&d[12], 0);
    PutBe32(&d[20], 16);
    PutBe32(&d[24], uint32_t(disc.capacity));
    PutBe32(&d[28], uint32_t(disc.capacity - 1));
    Put(r, d, Be16(r.cdb + 7));
    return;
  }
  if (!track && !invisible) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  std::vector<uint8_t> d(36, 0);
  PutBe16(&d[0], 34);
  if (invisible) {
    const int32_t start = disc.NextTrackStart();
    // All the space up to the capacity is both the size and the free blocks. Capacity 359849 and
    // start 50000 give 309849, with 49999 as the last recorded address.
    const int32_t free = disc.capacity - start;
    d[2] = uint8_t(trackCount + 1);
    d[3] = uint8_t(disc.sessions.size() + (disc.OpenSession() ? 0 : 1));
    d[5] = uint8_t(TrackModeBits() & 0x0F);
    // The product adds 0x20 on DVD media only, giving 0x4F on CD and 0x6F on DVD.
    d[6] = 0x40 | 0x20 * !IsCd(disc.medium) | 0x0F;  // blank
    d[7] = 0x01;                                     // next writable address valid
    PutBe32(&d[8], uint32_t(start));
    PutBe32(&d[12], uint32_t(start));
    PutBe32(&d[16], uint32_t(free));
    PutBe32(&d[24], uint32_t(free));
    PutBe32(&d[28], uint32_t(start - 1));
    d[32] = 0;
  } else {
    const bool open = !track->closed;
    // A reserved track reports its full reservation even when less has been written.
    const int32_t size = std::max(track->length, track->reserved);
    d[2] = uint8_t(track->number);
    d[3] = uint8_t(track->session);
    d[5] = track->control;
    d[6] = uint8_t((track->reserved ? 0x80 : 0) | (open && !track->reserved && !IsCd(disc.medium) ? 0x20 : 0) |
                   DataMode(*track));
    if (open) {
      // Bit 0 marks the next writable address as valid, bit 1 the last recorded address, which
      // means something only once a block has been written.
      d[7] = 0x01 | (track->length ? 0x02 : 0);
      PutBe32(&d[12], uint32_t(track->start + track->length));
      // A reservation of 1000 blocks with 300 written leaves 700 free; without a reservation the
      // track may grow to the capacity.
      PutBe32(&d[16], uint32_t(track->reserved ? track->reserved - track->length
                                                : disc.capacity - track->start - track->length));
    } else {
      d[7] = 0x02;
    }
    PutBe32(&d[8], uint32_t(track->start));
    PutBe32(&d[24], uint32_t(open && !track->reserved ? disc.capacity - track->start : size));
    PutBe32(&d[28], uint32_t(track->start + track->length - 1));
  }
  Put(r, d, Be16(r.cdb + 7));
}

void SimRecorder::ReadToc(Reply& r) {
  if (!NeedMedium(r)) return;
  const SimDisc& disc = file_.Disc();
  const bool msf = r.cdb[1] & 0x02;
  int format = r.cdb[2] & 0x0F;
  // Hosts using the older command layout put the format in the top two bits of byte 9: 0x40
  // selects 1 and 0x80 selects 2. It counts only when byte 2 asks for format 0.
  if (format == 0 && (r.cdb[9] & 0xC0)) format = r.cdb[9] >> 6;  // the older form of the field
  const int from = r.cdb[6];
  const uint32_t allocation = Be16(r.cdb + 7);
  std::vector<const SimTrack*> tracks = TocTracks(disc);
  // A formatted DVD+RW need not have a closed session, so a single data track from block 0 is made
  // up for it. Format 0 adds the lead-out at the capacity (length 18); format 1 has the track
  // alone (length 10).
  if (disc.medium == Medium::kDvdPlusRw && disc.formatted && tracks.empty() && format <= 1) {
    std::vector<uint8_t> out{0, 0, 1, 1};
    std::vector<uint8_t> e1{0, 0x14, 1, 0, 0, 0, 0, 0}, e2{0, 0x14, 0xAA, 0, 0, 0, 0, 0};
    PutAddress(&e2[4], disc.capacity, msf);
    AppendBytes(out, e1);
    if (format == 0) AppendBytes(out, e2);
    PutBe16(&out[0], uint32_t(out.size() - 2));
    Put(r, out, allocation);
    return;
  }
  // ATIP and CD-Text are answered before the check for an empty track list, so a blank CD can
  // still be identified.
  if (format == 4) {  // ATIP
    if (!IsCd(disc.medium)) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    std::vector<uint8_t> out(28, 0);
    PutBe16(&out[0], 26);
    out[4] = 0x55;                                            // writing power, reference speed
    out[6] = uint8_t(0x80 | (disc.medium == Medium::kCdRw ? 0x40 : 0));
    ToMsf(kCdLeadInStart, out[8], out[9], out[10]);
    // The default capacity 359849 comes out as 79:59:74.
    ToMsf(disc.capacity, out[12], out[13], out[14]);
    Put(r, out, allocation);
    return;
  }
  if (format == 5) {  // CD-Text
    // The length starts at 2 for the two bytes after it. Two packs of 18 bytes make it 38; no
    // packs leave it at 2.
    std::vector<uint8_t> out{0, 2, 0, 0};
    AppendBytes(out, disc.cdText);
    PutBe16(&out[0], uint32_t(out.size() - 2));
    Put(r, out, allocation);
    return;
  }
  // Everything below uses front() and back(), which need at least one track.
  if (tracks.empty() || format > 2) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  const int closedSessions = disc.ClosedSessions();
  std::vector<uint8_t> out(4, 0);
  if (format == 0) {
    out[2] = uint8_t(tracks.front()->number);
    out[3] = uint8_t(tracks.back()->number);
    for (const SimTrack* t : tracks) {
      if (t->number < from) continue;
      std::vector<uint8_t> e{0, uint8_t(0x10 | t->control), uint8_t(t->number), 0, 0, 0, 0, 0};
      PutAddress(&e[4], t->start, msf);
      AppendBytes(out, e);
    }
    // A starting number past the last track is an error, except 0xAA, which skips all the tracks
    // above and returns the lead-out alone.
    if (from > tracks.back()->number && from != 0xAA) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    std::vector<uint8_t> e{0, uint8_t(0x10 | tracks.back()->control), 0xAA, 0, 0, 0, 0, 0};
    PutAddress(&e[4], disc.LastLeadOut(), msf);
    AppendBytes(out, e);
  } else if (format == 1) {
    out[2] = 1;
    out[3] = uint8_t(closedSessions);
    const SimTrack* first = nullptr;
    // The count of closed sessions doubles as the number of the last closed one, which holds
    // because sessions close in order.
    for (const SimTrack* t : tracks)
      if (t->session == closedSessions) {
        first = t;
        break;
      }
    std::vector<uint8_t> e{0, uint8_t(0x10 | first->control), uint8_t(first->number), 0, 0, 0, 0, 0};
    PutAddress(&e[4], first->start, msf);
    AppendBytes(out, e);
  } else {  // full TOC, addresses always as minutes, seconds and frames
    out[2] = 1;
    out[3] = uint8_t(closedSessions);
    // Appends one 11-byte entry. The last three bytes carry either an address converted to time
    // or, for points whose value is not an address, the three raw bytes given.
    auto entry = [&](int session, uint8_t ctl, uint8_t point, int32_t msfAddress, bool pointIsAddress,
                     uint8_t pmin, uint8_t psec, uint8_t pframe, int32_t minAddress = INT32_MIN, uint8_t zero = 0) {
      std::vector<uint8_t> e(11, 0);
      e[0] = uint8_t(session);
      e[1] = uint8_t(0x10 | ctl);
      e[3] = point;
      if (minAddress != INT32_MIN) ToMsf(minAddress, e[4], e[5], e[6]);
      e[7] = zero;
      if (pointIsAddress) ToMsf(msfAddress, e[8], e[9], e[10]);
      else {
        e[8] = pmin;
        e[9] = psec;
        e[10] = pframe;
      }
      AppendBytes(out, e);
    };
    for (const SimSession& s : disc.sessions) {
      if (!s.closed) continue;
      std::vector<const SimTrack*> own;
      for (const SimTrack* t : tracks)
        if (t->session == s.number) own.push_back(t);
      // The entries below take their control bits and track numbers from the first and last track
      // of the session.
      if (own.empty()) continue;
      const uint8_t ctl = own.front()->control;
      // Point 0xA0 gives the first track number and the disc type, 0xA1 the last track number,
      // 0xA2 the lead-out; the tracks themselves follow.
      entry(s.number, ctl, 0xA0, 0, false, uint8_t(own.front()->number), disc.discType, 0);
      entry(s.number, own.back()->control, 0xA1, 0, false, uint8_t(own.back()->number), 0, 0);
      entry(s.number, ctl, 0xA2, s.leadOut, true, 0, 0, 0);
      for (const SimTrack* t : own) entry(s.number, t->control, uint8_t(t->number), t->start, true, 0, 0, 0);
      // Point 0xB0 tells where the next program area begins, so it is left out when no further
      // session can follow.
      if (!disc.finalized && disc.medium != Medium::kCdRom) {
        int32_t next = -1;
        for (const SimTrack& t : disc.tracks)
          if (t.session == s.number + 1) {
            next = t.start;
            break;
          }
        // A session already started supplies its real first address; otherwise the address is the
        // one the next track would get. If that is negative too, the entry is dropped.
        if (next < 0) next = disc.NextTrackStart();
        if (next >= 0) {
          std::vector<uint8_t> e(11, 0);
          e[0] = uint8_t(s.number);
          e[1] = 0x50 | ctl;
          e[3] = 0xB0;
          ToMsf(next, e[4], e[5], e[6]);
          e[7] = 1;
          ToMsf(disc.capacity, e[8], e[9], e[10]);
          AppendBytes(out, e);
        }
        // The lead-in start of the medium is a property of the disc, so it is given once, with the
        // first session.
        if (s.number == 1) {
          std::vector<uint8_t> e(11, 0);
          e[0] = 1;
          e[1] = 0x50 | ctl;
          e[3] = 0xC0;
          e[4] = 0x55;
          ToMsf(kCdLeadInStart, e[8], e[9], e[10]);
          AppendBytes(out, e);
        }
      }
    }
  }
  PutBe16(&out[0], uint32_t(out.size() - 2));
  Put(r, out, allocation);
}

// Returns the address of the last block, not a count: a single track at 0 with 300 blocks gives
// 299. Open tracks count too, and a disc with no tracks that is not a formatted DVD+RW gives 0.
void SimRecorder::ReadCapacity(Reply& r) {
  if (!NeedMedium(r)) return;
  const SimDisc& disc = file_.Disc();
  int32_t last = 0;
  if (disc.medium == Medium::kDvdPlusRw && disc.formatted) last = disc.capacity - 1;
  for (const SimTrack& t : disc.tracks) last = std::max(last, t.start + t.length - 1);
  std::vector<uint8_t> out(8, 0);
  PutBe32(&out[0], uint32_t(last));
  // The block size is given as 2048 on CD media too, where the disc file stores 2352 bytes a
  // block.
  PutBe32(&out[4], 2048);
  Put(r, out, 8);
}

void SimRecorder::Seek10(Reply& r) {
  if (!NeedMedium(r)) return;
  // Only the head position changes; ReadSubChannel derives the current track, index and time from
  // it.
  head_ = int32_t(Be32(r.cdb + 2));
}

void SimRecorder::ReadSubChannel(Reply& r) {
  if (!NeedMedium(r)) return;
  const SimDisc& disc = file_.Disc();
  const int format = r.cdb[3];
  const uint32_t allocation = Be16(r.cdb + 7);
  std::vector<uint8_t> out{0, 0x15, 0, 0};  // no current audio status
  // Without the SubQ bit the host wants the four-byte header alone, whose data length stays 0.
  if (!(r.cdb[2] & 0x40)) {
    Put(r, out, allocation);
    return;
  }
  std::vector<uint8_t> d(format == 1 ? 12 : 20, 0);
  d[0] = uint8_t(format);
  if (format == 1) {  // the current position: the track and index under the head, absolute and relative
    const SimTrack* t = disc.TrackAt(head_);
    const bool msf = r.cdb[1] & 0x02;
    int index = 1;
    int32_t relative = 0;
    if (t) {
      // Index 0 is the pregap and index 1 begins at start; each later index already reached adds
      // one. With start 1000, indexes at 1500 and 2000 and the head at 1700, the index is 2 and
      // the relative position 700.
      index = head_ < t->start ? 0 : 1 + int(std::count_if(t->indexes.begin(), t->indexes.end(),
                                                            [this](int32_t at) { return at <= head_; }));
      relative = head_ - t->start;
    }
    // With no track under the head, the reply falls back to data track 1, index 1, relative
    // position 0.
    d[1] = uint8_t(0x10 | (t ? t->control : 0x04));
    d[2] = uint8_t(t ? t->number : 1);
    d[3] = uint8_t(index);
    if (msf) {
      ToMsf(head_, d[5], d[6], d[7]);
      // Subtracting 150 cancels the two-second offset of the time conversion, so relative 0 reads
      // 00:00:00. Ten blocks before index 1 reads 00:00:10, while the block form below gives -10.
      ToMsf(std::abs(relative) - 150, d[9], d[10], d[11]);  // in a pregap the time counts down to index 1
    } else {
      PutBe32(&d[4], uint32_t(head_));
      PutBe32(&d[8], uint32_t(relative));
    }
  } else if (format == 2) {
    // Bit 7 of byte 4 says the catalog number is valid; with any other length it stays clear and
    // the field is zeros.
    if (disc.mcn.size() == 13) {
      d[4] = 0x80;
      std::memcpy(&d[5], disc.mcn.data(), 13);
    }
  } else if (format == 3) {
    // The track number comes from the command, not from the head position.
    const SimTrack* t = disc.FindTrack(r.cdb[6]);
    if (!t) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    d[1] = uint8_t(0x10 | t->control);
    d[2] = uint8_t(t->number);
    if (t->isrc.size() == 12) {
      d[4] = 0x80;
      std::memcpy(&d[5], t->isrc.data(), 12);
    }
  } else {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  AppendBytes(out, d);
  // Counts only the data after the four-byte header: 12 for the position, 20 for the two codes.
  PutBe16(&out[2], uint32_t(d.size()));
  Put(r, out, allocation);
}

}  // namespace simrec
