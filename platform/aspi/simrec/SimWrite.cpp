// Writing the medium: track at once and incremental writes, session at once from a cue sheet, raw
// writes with subchannel, closing tracks and sessions, blanking and formatting.
#include <algorithm>
#include <cstring>
#include <map>

#include "SimRecorder.h"
#include "SimReply.h"
#include "CdSector.h"
#include "SimSector.h"
#include "cdtext.h"

namespace simrec {

namespace {

TrackKind KindForBlockType(int type, bool data, const uint8_t* rawSector) {
  if (!data) return TrackKind::kAudio;
  if (type == 8) return TrackKind::kMode1;
  if (type <= 3) return rawSector && rawSector[15] == 2 ? TrackKind::kMode2 : TrackKind::kMode1;
  return TrackKind::kMode2;
}

// Cue sheet track and index numbers are binary, the Q subchannel's BCD; the lead-out is 0xAA in both.
int CueNumber(uint8_t v) { return v; }
int QNumber(uint8_t v) { return v == 0xAA ? 0xAA : FromBcd(v); }

bool Overwritable(const SimDisc& disc) {
  return disc.medium == Medium::kDvdPlusRw || (disc.medium == Medium::kDvdMinusRw && disc.formatted);
}

}  // namespace

void SimRecorder::Write10(Reply& r) { WriteBlocks(r, int32_t(Be32(r.cdb + 2)), Be16(r.cdb + 7)); }
void SimRecorder::Write12(Reply& r) { WriteBlocks(r, int32_t(Be32(r.cdb + 2)), Be32(r.cdb + 6)); }

bool SimRecorder::StoreBlock(Reply& r, int32_t address, const uint8_t* data, int bytes, SimTrack* track) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it)
    if (it->kind == FaultKind::kWriteError && it->block == address) {
      if (--it->times <= 0) faults_.erase(it);
      Fail(r, 0x03, 0x0C, 0x00);
      // The information field names the block that failed, as drives report it.
      uint8_t* sense = r.out.sense;
      sense[0] |= 0x80;
      for (int i = 0; i < 4; ++i) sense[3 + i] = uint8_t(uint32_t(address) >> (24 - 8 * i));
      std::memcpy(lastSense_, sense, sizeof lastSense_);
      return false;
    }
  if (address < 0) return true;  // pregap of the first track: nothing kept
  SimDisc& disc = file_.Disc();
  std::vector<uint8_t> sector(size_t(disc.BlockBytes()), 0);
  if (!IsCd(disc.medium) || bytes >= kCdBlockBytes) {
    std::memcpy(sector.data(), data, std::min<size_t>(size_t(bytes), sector.size()));
  } else if (bytes == 2048) {
    ComposeDataSector(address, track ? track->kind : TrackKind::kMode1, data, sector.data());
  } else if (bytes == 2056) {
    ComposeDataSector(address, TrackKind::kMode2, data + 8, sector.data(), data);
  } else {  // Mode 2 formless or Form 2: sync and header, then the data as given
    ComposeDataSector(address, TrackKind::kMode2, sector.data() + 24, sector.data());
    std::memcpy(sector.data() + 16 + (bytes == 2324 ? 8 : 0), data, size_t(bytes));
  }
  if (!file_.WriteBlocks(address, 1, sector.data())) {
    Fail(r, 0x03, 0x0C, 0x00);
    return false;
  }
  return true;
}

bool SimRecorder::StoreBlocks(Reply& r, int32_t address, int64_t count, const uint8_t* data, int bytes, SimTrack* track,
                              int32_t* stored) {
  *stored = 0;
  const SimDisc& disc = file_.Disc();
  const bool faultInRange = std::any_of(faults_.begin(), faults_.end(), [&](const Fault& f) {
    return f.kind == FaultKind::kWriteError && f.block >= address && f.block < address + count;
  });
  if (!IsCd(disc.medium) && bytes == kDvdBlockBytes && address >= 0 && !faultInRange) {
    // DVD blocks are kept as they come: one write for them all.
    if (!file_.WriteBlocks(address, int32_t(count), data)) {
      Fail(r, 0x03, 0x0C, 0x00);
      return false;
    }
    *stored = int32_t(count);
    return true;
  }
  for (int64_t i = 0; i < count; ++i, ++*stored)
    if (!StoreBlock(r, address + int32_t(i), data + i * bytes, bytes, track)) return false;
  return true;
}

void SimRecorder::WriteBlocks(Reply& r, int64_t address64, int64_t count) {
  if (!NeedMedium(r)) return;
  if (count == 0) return;
  if (r.dir != DataDir::kOut || r.length % uint32_t(count)) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  const int32_t address = int32_t(address64);
  const int bytes = int(r.length / uint32_t(count));
  if (bytes < 96) {  // no block is smaller than a lead-in subchannel block
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  SimDisc& disc = file_.Disc();
  const bool cd = IsCd(disc.medium);
  r.out.transferred = r.length;
  Stream(r.length);
  if (ruined_) {
    r.out.transferred = 0;
    Fail(r, 0x03, 0x0C, 0x09);
    return;
  }
  if (disc.finalized || disc.medium == Medium::kCdRom) {
    Fail(r, 0x05, 0x21, 0x02);
    return;
  }
  if (!cd && bytes != kUserBytes) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  if (Overwritable(disc)) {
    if (address < 0 || int64_t(address) + count > disc.capacity) {
      Fail(r, 0x05, 0x21, 0x00);
      return;
    }
    if (!disc.formatted) disc.formatted = true;  // background formatting starts with the first write
    int32_t stored = 0;
    if (!StoreBlocks(r, address, count, r.data, bytes, nullptr, &stored)) return;
    Persist(r);
    return;
  }
  if (TestWrite() && cd && WriteType() == 3) return;  // a raw test write: the laser stays off throughout
  if (TestWrite() && dummySao_) {
    if (int64_t(address) + count > disc.capacity) Fail(r, 0x05, 0x21, 0x00);
    return;
  }
  if (TestWrite()) {
    const int32_t expected = dummyNext_ >= 0 ? dummyNext_ : disc.NextWritable();
    if (expected < 0 || address != expected) {
      Fail(r, 0x05, 0x21, 0x02);
      return;
    }
    if (int64_t(address) + count > disc.capacity) {
      Fail(r, 0x05, 0x21, 0x00);
      return;
    }
    dummyNext_ = address + int32_t(count);
    return;
  }
  if (!cueSheet_.empty()) {  // session at once
    if (address < saoNext_) {
      Fail(r, 0x05, 0x21, 0x02);
      return;
    }
    for (int64_t i = 0; i < count; ++i) {
      const int32_t a = address + int32_t(i);
      const uint8_t* block = r.data + i * bytes;
      if (a < -kTrackPregap) {
        TakeLeadInBlock(block, bytes);
        continue;
      }
      SimTrack* t = const_cast<SimTrack*>(disc.TrackAt(a));
      if (!t && a >= 0) {
        Fail(r, 0x05, 0x21, 0x00);
        return;
      }
      if (bytes > kCdBlockBytes && bytes == 2448) TakeRawSubchannel(a, block + kCdBlockBytes);
      if (!StoreBlock(r, a, block, bytes, t)) return;
    }
    saoNext_ = address + int32_t(count);
    Persist(r);
    return;
  }
  if (cd && WriteType() == 3) {  // raw: the host sends the lead-in, the program area and the lead-out
    if (bytes < kCdBlockBytes) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    for (int64_t i = 0; i < count; ++i) {
      const int32_t a = address + int32_t(i);
      const uint8_t* block = r.data + i * bytes;
      if (a < -kTrackPregap) {
        if (bytes == 2448) TakeLeadInBlock(block + kCdBlockBytes, 96);
        continue;
      }
      if (bytes == 2448) TakeRawSubchannel(a, block + kCdBlockBytes);
      SimTrack* t = disc.OpenTrack();
      if (a >= 0 && t && rawTrack_ != 0xAA) {
        if (a >= disc.capacity) {
          Fail(r, 0x05, 0x21, 0x00);
          return;
        }
        const uint8_t* sector = block;
        uint8_t plain[kCdBlockBytes];
        if (t->control & 0x04) {  // data sectors come scrambled
          std::memcpy(plain, block, sizeof plain);
          cdsector::Scramble(plain);
          sector = plain;
          if (t->length == 0) t->kind = plain[15] == 2 ? TrackKind::kMode2 : TrackKind::kMode1;
        }
        if (!StoreBlock(r, a, sector, kCdBlockBytes, t)) return;
        if (a >= t->start) t->length = a - t->start + 1;
      }
    }
    Persist(r);
    return;
  }
  // At once needs its layout first: a cue sheet on CD, a reserved track on DVD-R and sequential DVD-RW.
  const bool sequentialDashR = disc.medium == Medium::kDvdMinusR || (disc.medium == Medium::kDvdMinusRw && !disc.formatted);
  const SimTrack* open = disc.OpenTrack();
  if (WriteType() == 2 && (cd || (sequentialDashR && !(open && open->reserved)))) {
    Fail(r, 0x05, 0x2C, 0x00);
    return;
  }
  // Track at once or incremental.
  const int32_t nwa = disc.NextWritable();
  if (nwa < 0 || address != nwa) {
    Fail(r, 0x05, 0x21, 0x02);
    return;
  }
  if (int64_t(address) + count > disc.capacity) {
    Fail(r, 0x05, 0x21, 0x00);
    return;
  }
  const int expectedBytes = cd ? BlockBytesForType(DataBlockType()) : kUserBytes;
  if (bytes != expectedBytes) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  SimTrack* track = disc.OpenTrack();
  if (!track && (disc.tracks.size() >= 99 || (!disc.OpenSession() && disc.sessions.size() >= 99))) {
    Fail(r, 0x05, 0x21, 0x02);  // a disc holds 99 tracks at most
    return;
  }
  if (!track) {
    if (!disc.OpenSession() && cd) disc.discType = page05_[8];
    SimTrack& t = disc.AddTrack();
    t.start = nwa;
    t.pregap = cd ? kTrackPregap : 0;
    t.control = uint8_t(cd ? TrackModeBits() : 0x04);
    t.kind = cd ? KindForBlockType(DataBlockType(), t.control & 0x04, r.data) : TrackKind::kMode1;
    if (page05_[32] & 0x80) t.isrc.assign(reinterpret_cast<const char*>(&page05_[33]), 12);
    if ((page05_[16] & 0x80) && disc.mcn.empty()) disc.mcn.assign(reinterpret_cast<const char*>(&page05_[17]), 13);
    track = &t;
  }
  int32_t stored = 0;
  StoreBlocks(r, address, count, r.data, bytes, track, &stored);
  track->length += stored;  // the blocks before a failing one are kept
  Persist(r);
}

void SimRecorder::TakeLeadInBlock(const uint8_t* data, int bytes) {
  const int offset = bytes >= 2448 ? kCdBlockBytes : 0;
  if (bytes - offset < 96) return;
  for (int i = 0; i < 96; ++i) leadInRw_.push_back(data[offset + i] & 0x3F);
  if (leadInRw_.size() > 4 * 1024 * 1024) leadInRw_.clear();  // never more than a lead-in holds
}

void SimRecorder::TakeRawSubchannel(int32_t address, const uint8_t* sub) {
  uint8_t q[12] = {};
  for (int bit = 0; bit < 96; ++bit)
    if (sub[bit] & 0x40) q[bit / 8] |= uint8_t(0x80 >> (bit % 8));
  if (uint16_t(q[10] << 8 | q[11]) != QCrc(q)) return;
  SimDisc& disc = file_.Disc();
  const int adr = q[0] & 0x0F;
  const uint8_t control = q[0] >> 4;
  if (adr == 2) {
    std::string mcn;
    for (int i = 0; i < 13; ++i) mcn += char('0' + ((q[1 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F));
    if (disc.mcn.empty()) disc.mcn = mcn;
    return;
  }
  if (adr == 3) {
    if (SimTrack* t = disc.OpenTrack(); t && t->isrc.empty()) {
      // Country and owner: five 6-bit characters; year and serial: seven BCD digits.
      static const char kSix[] = "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ";
      uint64_t bits = 0;
      for (int i = 1; i <= 4; ++i) bits = bits << 8 | q[i];
      std::string isrc;
      for (int i = 0; i < 5; ++i) {
        int code = int(bits >> (26 - 6 * i)) & 0x3F;
        isrc += code < int(sizeof kSix) - 1 ? kSix[code] : '0';
      }
      for (int i = 0; i < 7; ++i) isrc += char('0' + ((q[5 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F));
      t->isrc = isrc;
    }
    return;
  }
  if (adr != 1 || address < -kTrackPregap) return;
  const int tno = QNumber(q[1]), index = FromBcd(q[2]);
  if (!cueSheet_.empty()) return;  // session at once: the cue sheet holds the layout
  if (tno == 0xAA) {
    if (rawTrack_ != 0xAA) {
      if (SimTrack* t = disc.OpenTrack()) t->closed = true;
      if (SimSession* s = disc.OpenSession()) s->leadOut = address;
    }
    rawTrack_ = 0xAA;
    return;
  }
  if (tno < 1 || tno > 99) return;
  if (tno != rawTrack_) {
    if (SimTrack* t = disc.OpenTrack()) t->closed = true;
    SimTrack& t = disc.AddTrack();
    t.control = control;
    t.kind = (control & 0x04) ? TrackKind::kMode1 : TrackKind::kAudio;
    t.start = index == 0 ? INT32_MAX : address;
    t.pregap = 0;
    rawTrack_ = tno;
    rawIndex_ = index;
  }
  SimTrack& t = disc.tracks.back();
  if (index == 1 && t.start == INT32_MAX) {
    t.pregap = address - (t.pregap ? t.pregap : address);
    t.start = address;
  } else if (index == 0 && t.start == INT32_MAX && !t.pregap) {
    t.pregap = address;  // first pregap block, turned into a length when index 1 comes
  } else if (index > rawIndex_ && index >= 2) {
    t.indexes.push_back(address);
  }
  rawIndex_ = index;
}

void SimRecorder::ReserveTrack(Reply& r) {
  if (!NeedMedium(r)) return;
  SimDisc& disc = file_.Disc();
  const uint32_t size = Be32(r.cdb + 5);
  const int32_t start = disc.NextTrackStart();
  if (disc.OpenTrack() || start < 0 || size == 0 || int64_t(start) + size > disc.capacity || disc.tracks.size() >= 99 ||
      (!disc.OpenSession() && disc.sessions.size() >= 99)) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  SimTrack& t = disc.AddTrack();
  t.start = start;
  t.pregap = IsCd(disc.medium) ? kTrackPregap : 0;
  t.reserved = int32_t(size);
  t.control = uint8_t(IsCd(disc.medium) ? TrackModeBits() : 4);
  t.kind = IsCd(disc.medium) ? KindForBlockType(DataBlockType(), t.control & 4, nullptr) : TrackKind::kMode1;
  Persist(r);
}

void SimRecorder::SendCueSheet(Reply& r) {
  if (!NeedMedium(r)) return;
  std::vector<uint8_t> cue;
  if (!PullOut(r, cue)) return;
  SimDisc& disc = file_.Disc();
  if (!IsCd(disc.medium) || WriteType() != 2 || cue.size() % 8 || disc.OpenSession() || disc.NextTrackStart() < 0) {
    Fail(r, 0x05, 0x2C, 0x00);
    return;
  }
  // Collect the layout: tracks with their index points, then the lead-out.
  struct CueTrack {
    int number;
    uint8_t control;
    uint8_t form;
    int32_t index0 = INT32_MIN;
    int32_t index1 = INT32_MIN;
    std::vector<int32_t> more;
    std::string isrc;
  };
  std::vector<CueTrack> tracks;
  int32_t leadOut = INT32_MIN;
  std::string mcn;
  std::map<int, std::string> isrcs;
  bool cdText = false;
  for (size_t i = 0; i < cue.size(); i += 8) {
    const uint8_t* e = &cue[i];
    const int adr = e[0] & 0x0F;
    if (adr == 2 || adr == 3) {  // catalogue number or ISRC, continued in the next entry
      if (i + 16 > cue.size()) break;
      const char* first = reinterpret_cast<const char*>(e);
      const char* second = reinterpret_cast<const char*>(e + 8);
      if (adr == 2) mcn = std::string(first + 1, 7) + std::string(second + 1, 6);
      else isrcs[e[1]] = std::string(first + 2, 6) + std::string(second + 2, 6);
      i += 8;
      continue;
    }
    if (adr != 1) continue;
    const int tno = CueNumber(e[1]), index = CueNumber(e[2]);
    const int32_t address = FromMsf(e[5], e[6], e[7]);
    if (tno == 0) {
      cdText = (e[3] & 0xC0) == 0x40;
      continue;
    }
    if (tno == 0xAA) {
      leadOut = address;
      continue;
    }
    if (tracks.empty() || tracks.back().number != tno) {
      if (!tracks.empty() && tracks.back().index1 == INT32_MIN && tracks.back().number >= 1 && tracks.back().number == tno) {
      } else if (tracks.empty() || tracks.back().number != tno) {
        tracks.push_back({tno, uint8_t(e[0] >> 4), e[3], INT32_MIN, INT32_MIN, {}, {}});
      }
    }
    CueTrack& t = tracks.back();
    t.control = uint8_t(e[0] >> 4);
    t.form = e[3];
    if (index == 0) t.index0 = address;
    else if (index == 1) t.index1 = address;
    else t.more.push_back(address);
  }
  const int32_t sessionStart = disc.NextTrackStart();
  bool ok = !tracks.empty() && leadOut != INT32_MIN && leadOut <= disc.capacity && disc.sessions.size() < 99;
  for (size_t i = 0; ok && i < tracks.size(); ++i) {
    ok = tracks[i].index1 != INT32_MIN && tracks[i].number == int(disc.tracks.size() + i + 1) && tracks[i].number <= 99 &&
         tracks[i].index1 >= sessionStart && (i + 1 == tracks.size() || tracks[i + 1].index1 > tracks[i].index1);
    // A change from a data track to an audio track needs a pregap of at least two seconds.
    const bool dataToAudio = i > 0 && (tracks[i - 1].control & 0x04) && !(tracks[i].control & 0x04);
    ok = ok && (!dataToAudio || (tracks[i].index0 != INT32_MIN && tracks[i].index1 - tracks[i].index0 >= 150));
  }
  if (!ok) {
    Fail(r, 0x05, 0x26, 0x00);
    return;
  }
  if (TestWrite()) {  // a test write checks the layout and leaves the disc alone
    dummySao_ = true;
    return;
  }
  const int sessionNumber = disc.StartSession().number;
  disc.discType = page05_[8];
  for (size_t i = 0; i < tracks.size(); ++i) {
    SimTrack t;
    t.number = tracks[i].number;
    t.session = sessionNumber;
    t.control = tracks[i].control;
    t.kind = (t.control & 0x04) ? ((tracks[i].form & 0x30) == 0x10 ? TrackKind::kMode1 : TrackKind::kMode2)
                                : TrackKind::kAudio;
    t.start = tracks[i].index1;
    t.pregap = tracks[i].index0 == INT32_MIN ? 0 : tracks[i].index1 - tracks[i].index0;
    const int32_t next = i + 1 < tracks.size()
                             ? (tracks[i + 1].index0 != INT32_MIN ? tracks[i + 1].index0 : tracks[i + 1].index1)
                             : leadOut;
    t.reserved = next - t.start;
    t.indexes = tracks[i].more;
    if (auto it = isrcs.find(t.number); it != isrcs.end()) t.isrc = it->second;
    disc.tracks.push_back(t);
  }
  if (!mcn.empty()) disc.mcn = mcn;
  disc.sessions.back().leadOut = leadOut;
  cueSheet_ = cue;
  saoStart_ = sessionStart;
  saoNext_ = cdText ? INT32_MIN : -kTrackPregap - 1;
  leadInRw_.clear();
  Persist(r);
}

bool SimRecorder::FinishSao(Reply& r) {
  SimDisc& disc = file_.Disc();
  SimSession* session = disc.OpenSession();
  cueSheet_.clear();
  saoNext_ = INT32_MIN;
  if (!session) return true;
  for (SimTrack& t : disc.tracks)
    if (t.session == session->number) {
      t.length = t.reserved;
      t.reserved = 0;
      t.closed = true;
    }
  session->closed = true;
  if (!leadInRw_.empty()) {
    std::vector<uint8_t> packs = cdtext::SubchannelToPacks(leadInRw_.data(), leadInRw_.size());
    if (!packs.empty()) disc.cdText = packs;
    leadInRw_.clear();
  }
  if (MultiSession() == 0) disc.finalized = true;
  return Persist(r);
}

void SimRecorder::SendOpc(Reply& r) { NeedMedium(r); }

void SimRecorder::SynchronizeCache(Reply& r) {
  if (!NeedMedium(r)) return;
  EndStream();
  if (dummySao_) {
    dummySao_ = false;
    return;
  }
  SimDisc& disc = file_.Disc();
  if (!cueSheet_.empty() && disc.OpenSession() && saoNext_ >= disc.OpenSession()->leadOut) {
    const int32_t gap = disc.ClosedSessions() == 0 ? kFirstSessionGap : kLaterSessionGap;
    if (FinishSao(r)) TakeTime(gap);  // the lead-in and lead-out are written now
    return;
  }
  // Track at once on CD: flushing the cache closes the track.
  if (IsCd(disc.medium) && WriteType() == 1 && disc.OpenTrack() && !disc.OpenTrack()->reserved && dummyNext_ < 0) {
    CloseOpenTrack(r);
    return;
  }
  // At once on a DVD-R (or a sequential DVD-RW): once the reserved track is written whole, flushing the
  // cache writes the lead-out and the disc is done, as no session may follow a disc written at once.
  const bool sequentialDashR =
      disc.medium == Medium::kDvdMinusR || (disc.medium == Medium::kDvdMinusRw && !disc.formatted);
  if (sequentialDashR && WriteType() == 2 && dummyNext_ < 0) {
    const SimTrack* t = disc.OpenTrack();
    if (t && t->reserved && t->length >= t->reserved) {
      if (CloseSession(r, true)) TakeTime(kDvdBorderBlocks);
      return;
    }
  }
  if (IsCd(disc.medium) && WriteType() == 3 && rawTrack_ == 0xAA) {
    if (SimSession* s = disc.OpenSession()) {
      for (SimTrack& t : disc.tracks)
        if (t.session == s->number) {
          if (t.start == INT32_MAX) t.start = 0;
          t.closed = true;
        }
      s->closed = true;
      if (!leadInRw_.empty()) {
        std::vector<uint8_t> packs = cdtext::SubchannelToPacks(leadInRw_.data(), leadInRw_.size());
        if (!packs.empty()) disc.cdText = packs;
        leadInRw_.clear();
      }
      if (MultiSession() == 0) disc.finalized = true;
    }
    rawTrack_ = 0;
  }
  Persist(r);
}

bool SimRecorder::CloseOpenTrack(Reply& r) {
  SimDisc& disc = file_.Disc();
  SimTrack* t = disc.OpenTrack();
  if (!t) return true;
  if (t->length == 0 && !t->reserved) {
    const int session = t->session;
    disc.tracks.pop_back();
    bool used = std::any_of(disc.tracks.begin(), disc.tracks.end(), [&](const SimTrack& x) { return x.session == session; });
    if (!used && !disc.sessions.empty() && !disc.sessions.back().closed) disc.sessions.pop_back();
    return Persist(r);
  }
  if (t->reserved && t->length < t->reserved) {  // the rest of a reserved track is padded
    std::vector<uint8_t> zeros(kCdBlockBytes, 0);  // as large as the largest block padded
    while (t->length < t->reserved) {
      if (!StoreBlock(r, t->start + t->length, zeros.data(), IsCd(disc.medium) && t->kind == TrackKind::kAudio ? kCdBlockBytes : kUserBytes, t))
        return false;
      ++t->length;
    }
  }
  if (IsCd(disc.medium) && WriteType() == 1 && t->kind != TrackKind::kAudio && !t->reserved &&
      t->End() + kRunOutBlocks <= disc.capacity) {
    std::vector<uint8_t> zeros(kUserBytes, 0);
    for (int i = 0; i < kRunOutBlocks; ++i) {
      if (!StoreBlock(r, t->End(), zeros.data(), kUserBytes, t)) return false;
      ++t->length;
    }
  }
  t->reserved = 0;
  t->closed = true;
  return Persist(r);
}

bool SimRecorder::CloseSession(Reply& r, bool finalize) {
  SimDisc& disc = file_.Disc();
  if (!CloseOpenTrack(r)) return false;
  if (SimSession* s = disc.OpenSession()) {
    const int number = int(disc.sessions.size());
    const bool written =
        std::any_of(disc.tracks.begin(), disc.tracks.end(), [&](const SimTrack& t) { return t.session == number; });
    if (written) {
      s->closed = true;
      s->leadOut = disc.tracks.back().End();
    } else {
      disc.sessions.pop_back();  // a session with no track leaves nothing to close
    }
  }
  if (finalize && disc.ClosedSessions() > 0) disc.finalized = true;
  return Persist(r);
}

void SimRecorder::CloseTrackSession(Reply& r) {
  if (!NeedMedium(r)) return;
  const int function = r.cdb[2] & 0x07;
  SimDisc& disc = file_.Disc();
  if (dummyNext_ >= 0 || dummySao_) {  // a test write leaves the disc as it was
    dummyNext_ = -1;
    dummySao_ = false;
    return;
  }
  if (!cueSheet_.empty()) {
    const int32_t gap = disc.ClosedSessions() == 0 ? kFirstSessionGap : kLaterSessionGap;
    if (FinishSao(r)) TakeTime(gap);  // the lead-in and lead-out are written now
    return;
  }
  // A track closes in about a second; a session takes its lead-in and lead-out (a DVD its border).
  const int32_t sessionBlocks = !IsCd(disc.medium) ? kDvdBorderBlocks
                                : disc.ClosedSessions() == 0 ? kFirstSessionGap : kLaterSessionGap;
  switch (function) {
    case 1:
      if (CloseOpenTrack(r)) TakeTime(75);
      break;
    case 2: {
      bool finalize = disc.medium == Medium::kDvdPlusR ? false : MultiSession() == 0;
      if (CloseSession(r, finalize)) TakeTime(sessionBlocks);
      break;
    }
    case 5:
    case 6:
      if (CloseSession(r, true)) TakeTime(sessionBlocks);
      break;
    default:
      Fail(r, 0x05, 0x24, 0x00);
  }
}

void SimRecorder::Blank(Reply& r) {
  if (!NeedMedium(r)) return;
  SimDisc& disc = file_.Disc();
  if (!IsErasable(disc.medium) || disc.medium == Medium::kDvdPlusRw) {
    Fail(r, 0x05, 0x30, 0x05);
    return;
  }
  const int type = r.cdb[1] & 0x07;
  // As drives do, a DVD-RW takes only whole and minimal blanking.
  if (disc.medium == Medium::kDvdMinusRw && type > 1) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  // Blanking takes the time of writing what it covers: the whole disc, or the lead-in and program memory
  // area (minimal), or the part it takes away.
  TakeTime(type == 0 ? disc.capacity : type == 2 && !disc.tracks.empty() ? disc.tracks.back().length + kLaterSessionGap
                                                                          : kFirstSessionGap);
  if (type == 0 || type == 1) {
    SimDisc blank = MakeBlankDisc(disc.medium, disc.capacity);
    disc = blank;
    if (type == 0 && !file_.EraseBlocks()) {
      Fail(r, 0x03, 0x0C, 0x00);
      return;
    }
  } else if (type == 2) {  // blank a track (CD-RW only): the last one written, named by its number
    const uint32_t number = uint32_t(r.cdb[2]) << 24 | uint32_t(r.cdb[3]) << 16 | uint32_t(r.cdb[4]) << 8 | r.cdb[5];
    if (!IsCd(disc.medium) || disc.tracks.empty() || uint32_t(disc.tracks.back().number) != number) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    const int session = disc.tracks.back().session;
    disc.tracks.pop_back();
    if (disc.tracks.empty() || disc.tracks.back().session != session) disc.sessions.pop_back();
    else disc.sessions.back().closed = false;  // the session's remaining tracks stay, open for another
    disc.finalized = false;
  } else if (type == 5) {  // unclose the last session
    if (disc.sessions.empty() || !disc.sessions.back().closed) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    disc.sessions.back().closed = false;
    disc.finalized = false;
  } else if (type == 6) {  // erase the last session
    if (disc.sessions.empty()) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    const int last = disc.sessions.back().number;
    disc.tracks.erase(std::remove_if(disc.tracks.begin(), disc.tracks.end(), [&](const SimTrack& t) { return t.session == last; }),
                      disc.tracks.end());
    disc.sessions.pop_back();
    disc.finalized = false;
  } else {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  cueSheet_.clear();
  Persist(r);
}

void SimRecorder::FormatUnit(Reply& r) {
  if (!NeedMedium(r)) return;
  std::vector<uint8_t> params;
  if (r.length && !PullOut(r, params)) return;
  SimDisc& disc = file_.Disc();
  if (disc.medium != Medium::kDvdPlusRw && disc.medium != Medium::kDvdMinusRw) {
    Fail(r, 0x05, 0x30, 0x05);
    return;
  }
  // A full format writes the whole disc; a quick one (format type 0 with the count of a formatted disc,
  // or a DVD+RW's background format) only its start.
  const bool full = !disc.formatted && disc.medium == Medium::kDvdMinusRw;
  disc.tracks.clear();
  disc.sessions.clear();
  disc.finalized = false;
  disc.formatted = true;
  TakeTime(full ? disc.capacity : kDvdBorderBlocks);
  Persist(r);
}

}  // namespace simrec
