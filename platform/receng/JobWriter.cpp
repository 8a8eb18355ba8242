/*
 * Carries out a checked job: Run goes through discs and passes, WriteDisc through a disc's
 * sessions, and WriteSession picks the writing mode. The modes set the drive's write parameters,
 * read the medium's state and hand each track to WriteTrackData, which fills a ring on the job's
 * thread while a second thread sends it to the recorders. Errors go through Ask, which leaves the
 * host's choice in action_, and WriteDisc turns that into a stop, a retry or the next pass. The
 * mutex shared_ guards the results and buffer levels that both threads touch.
 */
#include "JobWriter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CdSector.h"
#include "EngineState.h"
#include "ImmediateProgress.h"
#include "JobHold.h"
#include "ScsiBus.h"
#include "RecorderCaps.h"
#include "TrackFeed.h"
#include "WriteRing.h"
#include "WriterPriority.h"
#include "rechost.h"

namespace receng {

namespace {

constexpr DWORD kChunkBlocks = 32;  // lead-in blocks a write
constexpr DWORD kMaxChunkBlocks = 128;
// Offered only while a track is written at once; the other modes let the host do no more than
// cancel.
constexpr DWORD kAllActions = 0x10007;

template <typename T>
int Count(T* first) {
  int n = 0;
  for (T* p = first; p; p = p->next) ++n;
  return n;
}

}  // namespace

bool IsLeadIn(const RECJOB_TRACK& t) { return t.number == 0; }

// The flag 0x04 outranks the tracks' modes. Otherwise a single track of mode 2 or higher marks the
// whole session as 0x20, since the format is one value for the session and not one for each track.
BYTE SessionFormat(const RECJOB_SESSION& s) {
  if (s.flags & 0x04) return 0x10;
  for (const RECJOB_TRACK* t = s.firstTrack; t; t = t->next)
    if (t->trackMode >= 2) return 0x20;
  return 0x00;
}

// Run is entered only with a job that passed here, and the code below leans on it without asking
// again. Every stated count matches its list, each track has an open callback and a source of
// data, and an index count comes with an index array. A lead-in needs data mode 10 and a session
// at once.
bool JobSupported(const RECJOB_HEADER& h) {
  if (h.testMode > 2 || h.copies == 0 || !h.firstDisc || h.discs != Count(h.firstDisc) || h.recorderCount > 8)
    return false;
  for (const RECJOB_DISC* d = h.firstDisc; d; d = d->next) {
    if (!d->firstSession || d->sessions != Count(d->firstSession)) return false;
    for (const RECJOB_SESSION* s = d->firstSession; s; s = s->next) {
      // Raw writing is a way of writing a session at once.
      if (!s->firstTrack || s->tracks != Count(s->firstTrack) || s->tracks > 99 || s->kind < 1 || s->kind > 2 ||
          s->closing < 1 || s->closing > 3 || ((s->flags & 0x08) && s->kind != 1))
        return false;
      int tracks = 0;  // besides a lead-in
      for (const RECJOB_TRACK* t = s->firstTrack; t; t = t->next) {
        tracks += IsLeadIn(*t) ? 0 : 1;
        if (!t->open || (!t->read && !t->dataFile)) return false;
        if (IsLeadIn(*t) ? t->dataMode != 10 || s->kind != 1 : t->dataMode > 9) return false;
        if (t->indexCount && !t->indexes) return false;
      }
      // WriteAtOnce takes the front of its track, pregap and cue lists, so a session with nothing
      // but a lead-in must not get that far.
      if (tracks == 0) return false;
    }
  }
  return true;
}

// All units are added before Name hands out pointers to their info and published members. Adding a
// unit later could move the vector's storage and leave the device records pointing at freed
// memory.
JobWriter::JobWriter(RECJOB_HEADER& h, const std::vector<_q9recengdevice*>& devices) : h_(h) {
  ResetWriterSchedulingResult();
  for (_q9recengdevice* d : devices) {
    units_.push_back(Unit{MmcDriver(*d)});
    units_.back().device = d;
  }
  // The records live in units_, which keeps its size from here on.
  for (Unit& u : units_) {
    if (ReadRecorderInfo(*u.device, u.info) != 0) u.info = _RECORDER_EX{};  // then no lead-in is offered
    u.published.size = sizeof u.published;
    u.published.leadInStart = -1;
  }
  Name(true);
}

// The device records outlive this object, so their pointers into units_ are cleared before the
// units go.
JobWriter::~JobWriter() {
  Name(false);
  SetLastReadAheadStats(readAhead_);
}

void JobWriter::Name(bool on) {
  // The records are the job's own copies: no new recorder list replaces them meanwhile.
  for (Unit& u : units_) {
    u.device->jobInfo = on ? &u.info : nullptr;
    u.device->jobMedium = on ? &u.published : nullptr;
  }
}

// A lead-in is offered only on CD media whose lead-in starts before -150, where the program area's
// pregap begins. A start of -11000 gives -150 + 11000 = 10850 blocks; without one the start is -1
// and the count 0.
void JobWriter::Publish(Unit& u) {
  const MediumState& m = u.medium;
  const bool leadIn = !m.dvd && m.leadInStart < -150 && m.leadInStart != 0x7FFFFFFF;
  u.published.leadInStart = leadIn ? m.leadInStart : -1;
  u.published.leadInBlocks = leadIn ? DWORD(-150 - m.leadInStart) : 0;
  u.published.capacity = m.capacity;
  u.published.freeBlocks = m.freeBlocks;
}

// A recorder whose medium cannot be read keeps what was published before; the failure is not
// reported here, since PrepareMedium reads the state again before writing and returns the code.
void JobWriter::ReadMedia() {
  for (Unit& u : units_)
    if (u.live && ReadMediumState(u.mmc, u.medium) == 0) Publish(u);
}

DWORD JobWriter::Run() {
  const bool several = units_.size() > 1;
  status_.size = sizeof status_;
  status_.copies = h_.copies;
  status_.discs = h_.discs;
  bool mediumUsed = false;
  DWORD code = 0;
  // A drive whose node the user may only read refuses every write: say so before anything is written.
  for (const Unit& u : units_)
    if (!aspi::WriteAccessOf(u.device->host, u.device->target, u.device->lun)) {
      const CString node = aspi::DevicePathOf(u.device->host, u.device->target, u.device->lun);
      return Ask(RE_NO_WRITE_ACCESS, kCancelAll, 0, 0, Text(21160, {node}));
    }
  for (RECJOB_DISC* d = h_.firstDisc; d && code == 0; d = d->next) {
    ++discNumber_;
    status_.disc = discNumber_;
    // Passes: a simulation first (test modes 1 and 2), then one write per copy (not in test mode 1).
    std::vector<bool> passes;
    // Test mode 2 with two copies gives three passes: simulate, write, write. Test mode 1 gives
    // the simulation alone, whatever the number of copies, and test mode 0 only the writes.
    if (h_.testMode >= 1) passes.push_back(true);
    if (h_.testMode != 1)
      for (WORD c = 0; c < h_.copies; ++c) passes.push_back(false);
    WORD copy = 0;
    for (size_t p = 0; p < passes.size() && code == 0;) {
      const bool simulate = passes[p];
      if (!simulate) status_.copy = ++copy;
      else status_.copy = 1;
      // A pass begins only when the host does not hold the job.
      if (!PassHold()) {
        code = RE_USER_ABORT;
        break;
      }
      // A further copy needs a new disc, and so does a first one that cannot take the write.
      if (!DiscsForPass(*d, mediumUsed)) {
        code = RE_USER_ABORT;
        break;
      }
      // A simulation leaves the disc unused, so the write that follows it can take the same one.
      // After a real write, the next pass asks for another disc.
      if (!simulate) mediumUsed = true;
      const DiscEnd end = WriteDisc(*d, simulate);
      if (end == DiscEnd::kStop) {
        code = h_.error->code;
      } else if (end == DiscEnd::kRetry) {
        mediumUsed = !simulate || mediumUsed;
        // The pass index stays where it is, and the copy number is taken back because the repeated
        // pass counts it up again: a failed copy 2 is reported as copy 2 once more.
        if (!simulate) --copy;
        continue;  // the same pass again
      } else {
        // The job goes on with the next pass, but the error is kept, so a job with a disc given up
        // does not end with 0 even when all later ones succeed.
        if (end == DiscEnd::kNext) jobCode_ = h_.error->code;
        ++p;
      }
    }
  }
  if (code == 0) code = jobCode_;
  // The codes of the single recorders matter only when the job has none of its own yet; the first
  // failed unit in list order then gives it.
  if (several) {
    // A recorder that failed fails the job, though the others wrote on; each keeps its own code, and the
    // host hears them all once more.
    for (const Unit& u : units_)
      if (code == 0 && u.result != 0) code = u.result;
    Report();
  }
  h_.error->code = code;
  return code;
}

// Starts a pass with fresh progress and totals, writes the sessions until one fails, and then
// turns the action chosen in Ask into what Run does next. A user abort stops the job whatever
// action_ holds.
JobWriter::DiscEnd JobWriter::WriteDisc(RECJOB_DISC& disc, bool simulate) {
  simulate_ = simulate;
  action_ = 0;
  status_.flags = simulate ? 0x04 : 0;
  status_.tracks = 0;
  status_.totalLength = status_.totalDone = 0;
  for (RECJOB_SESSION* s = disc.firstSession; s; s = s->next)
    for (RECJOB_TRACK* t = s->firstTrack; t; t = t->next)
      if (!IsLeadIn(*t)) {
        ++status_.tracks;
        // Only a session at once counts the pregaps: a track of 10000 blocks with a pregap of 150
        // adds 10150 there and 10000 in a session written track at once, where the recorder makes
        // the pregap itself.
        status_.totalLength += t->length + (s->kind == 1 ? t->pregap : 0);
      }
  status_.track = 0;
  status_.trackDone = status_.trackLength = 0;
  status_.bufferLevel = 0;
  // A size of 1 rather than 0 lets a host work out level over size before the first write has
  // brought real numbers.
  status_.bufferSize = 1;
  drivePercent_ = -1;
  ReadMedia();
  ApplySpeed();
  DWORD code = 0;
  for (RECJOB_SESSION* s = disc.firstSession; s && code == 0; s = s->next) code = WriteSession(disc, *s, simulate);
  // The host's reading is ended on success and failure alike, and before a chosen action starts
  // closing the disc, which can take long.
  ReleaseHost();
  if (code == 0) return DiscEnd::kDone;
  if (code == RE_USER_ABORT) return DiscEnd::kStop;
  switch (action_) {
    case kCloseAndAbort:
      CloseSession(false);
      return DiscEnd::kStop;
    case kFinalizeAndRetry:
      CloseSession(true);
      return DiscEnd::kRetry;
    case kCloseAndNext:
      CloseSession(false);
      return DiscEnd::kNext;
    case kDiscardAndRetry:
      return DiscEnd::kRetry;
    case kDiscardAndNext:
      return DiscEnd::kNext;
    default:
      return DiscEnd::kStop;
  }
}

DWORD JobWriter::WriteSession(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate) {
  bool dvd = false;
  for (const Unit& u : units_)
    if (u.live) dvd = u.medium.dvd;
  // The order of the tests counts. DVD media go first, so the raw flag has no effect on them; raw
  // comes before the session at once because JobSupported accepts the flag only with kind 1, which
  // the next test would catch.
  if (dvd) return WriteDvd(disc, session, simulate);
  if (session.flags & 0x08) return WriteRaw(disc, session, simulate);
  if (session.kind == 1) return WriteAtOnce(disc, session, simulate);
  return WriteTrackAtOnce(disc, session, simulate);
}

void JobWriter::ApplySpeed() {
  for (Unit& u : units_)
    if (u.live) SetWriteSpeed(u.mmc, SpeedMultiplier(), u.medium.dvd);  // a refusal is no error
}

DWORD JobWriter::OpenTrack(RECJOB_TRACK& t) {
  if (DWORD code = t.open(&t)) {
    Ask(code, kCancelAll, 0);
    return code;
  }
  return 0;
}

bool JobWriter::MediumTakesWrite(Unit& u) {
  // No disc (or the tray out), or a disc that takes no further writing.
  if (ReadMediumState(u.mmc, u.medium) != 0) return false;
  return u.medium.overwritable || (u.medium.status != 2 && u.medium.nextWritable >= 0);
}

// Settles which recorders take part in the pass. One that needs a disc and gets none drops out
// with its own code while the others write on; the pass is given up only when no live recorder is
// left.
bool JobWriter::DiscsForPass(const RECJOB_DISC& disc, bool mediumUsed) {
  for (Unit& u : units_) {
    if (!u.live || (!mediumUsed && MediumTakesWrite(u))) continue;
    if (AskForDisc(disc, u)) continue;
    u.live = false;
    u.result = RE_NO_DISC_GIVEN;
  }
  if (std::any_of(units_.begin(), units_.end(), [](const Unit& u) { return u.live; })) return true;
  // Nothing is written: every recorder takes part again should the host run the job once more.
  for (Unit& u : units_) u.live = true, u.result = 0;
  return false;
}

// Reads the medium afresh before each write, so the next address and the track number reflect what
// earlier tracks left behind. Overwritable media start at 0 and are measured by their whole
// capacity, others start at the next writable address and are measured by their free blocks. The
// disc flag 0x01 lets a job go past that measure.
DWORD JobWriter::PrepareMedium(const RECJOB_DISC& disc, DWORD blocks) {
  return OnEach([&](Unit& u) -> DWORD {
    if (DWORD code = ReadMediumState(u.mmc, u.medium)) return code;
    Publish(u);
    if (u.medium.status == 2 && !u.medium.overwritable) return 0x75002102;  // no further session: invalid address
    if (!u.medium.overwritable && u.medium.nextWritable < 0) return 0x75002102;
    const LONG free = u.medium.overwritable ? u.medium.capacity : u.medium.freeBlocks;
    if (LONG(blocks) > free && !(disc.flags & 0x01)) return RE_BEYOND_CAPACITY;
    u.next = u.medium.overwritable ? 0 : u.medium.nextWritable;
    return 0;
  });
}

// Opens, prepares, writes and closes one track after the other. The inner loop runs once for a
// track that succeeds and again for each retry the host chooses; parameters and medium state are
// renewed every time, because closing the failed part has moved the next writable address and the
// track number.
DWORD JobWriter::WriteTrackAtOnce(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate) {
  bool firstOfDisc = &session == disc.firstSession;
  for (RECJOB_TRACK* t = session.firstTrack; t; t = t->next) {
    if (IsLeadIn(*t)) continue;
    if (DWORD code = OpenTrack(*t)) return code;
    const BlockFormat format = FormatFor(*t, WriteStyle::kTrackAtOnce, false);
    if (!format.sourceBytes) return Ask(RE_UNSUPPORTED, kCancelAll, 0), RE_UNSUPPORTED;
    const DWORD postgap = PostgapAfter(*t, t->next, format);
    for (;;) {
      WriteParameters wp = SessionParameters(disc, session, simulate, 1);
      wp.control = ControlOf(*t);
      wp.blockType = format.blockType;
      wp.sessionFormat = SessionFormat(session);
      // The catalogue number goes with the first real track of the disc only. The lengths are
      // bounded by strnlen because a field of 13 or 12 characters may be filled to its end without
      // a zero.
      if (firstOfDisc && disc.mcn[0]) wp.mcn.assign(disc.mcn, strnlen(disc.mcn, 13));
      if (t->flags & 0x0800) wp.isrc.assign(t->isrc, strnlen(t->isrc, 12));
      DWORD code = SendParameters(wp);
      if (!code) code = PrepareMedium(disc, t->length + postgap);
      if (code) {
        Ask(code, kCancelAll, 0);
        return code;
      }
      // The recorder writes the pregap of a track at once itself: pregap data in the source is passed over.
      code = WriteTrackData(*t, format, PregapInSource(*t), 0, true, kAllActions, postgap);
      if (code == 0) {
        if (DWORD c = FinishTrack()) return Ask(c, kCancelAll, 0), c;
        break;
      }
      if (code == RE_USER_ABORT) return code;
      if (action_ == kSkipTrack || action_ == kRetryTrack) {
        FinishTrack();  // the written part stays a track of its own
        if (action_ == kSkipTrack) {
          // The job goes on with the next track but keeps this code, so Run still ends with an
          // error.
          jobCode_ = code;
          break;
        }
        // Makes the next feed start the host's data for this track from the beginning instead of
        // going on from where the failed attempt stopped.
        restart_ = true;
        ApplySpeed();  // the host may have chosen another speed for the retry
        continue;
      }
      return code;
    }
    firstOfDisc = false;
  }
  // Closing 1 leaves the session open, 2 closes it and 3 finalizes the disc. A simulation has
  // written nothing that could be closed.
  if (!simulate && session.closing >= 2) {
    status_.track = 170;
    if (!Report()) return Ask(RE_USER_ABORT, kCancelAll, 0), RE_USER_ABORT;
    if (DWORD code = CloseSession(session.closing == 3)) return Ask(code, kCancelAll, 0), code;
  }
  return 0;
}

WriteParameters JobWriter::SessionParameters(const RECJOB_DISC& disc, const RECJOB_SESSION& session, bool simulate,
                                             BYTE writeType) {
  WriteParameters wp;
  wp.writeType = writeType;
  wp.testWrite = simulate;
  wp.underrunProtection = !(disc.flags & 0x02);
  // Closing value 3 is the only one that forbids a further session.
  wp.nextSession = session.closing != 3;
  return wp;
}

// With skipOverwritable the decision rests on the medium state read earlier in the pass, so that
// state must be current before this is called; PrepareMedium comes only afterwards.
DWORD JobWriter::SendParameters(const WriteParameters& wp, bool skipOverwritable) {
  return OnEach([&](Unit& u) { return skipOverwritable && u.medium.overwritable ? 0 : SetWriteParameters(u.mmc, wp); });
}

DWORD JobWriter::SynchronizeCache(Unit& u) {
  return u.mmc.Run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0, kLongTimeoutMs);
}

DWORD JobWriter::SynchronizeCaches() { return OnEach(SynchronizeCache); }

// The cache is flushed first, so the track is closed with all its data on the disc. The number is
// the one PrepareMedium read before the track was written.
DWORD JobWriter::FinishTrack() {
  return OnEach([&](Unit& u) -> DWORD {
    if (DWORD code = SynchronizeCache(u)) return code;
    return u.mmc.Run({0x5B, 0, 1, 0, 0, BYTE(u.medium.nextTrack), 0, 0, 0, 0}, Dir::kNone, nullptr, 0, kLongTimeoutMs);
  });
}

DWORD JobWriter::CloseSession(bool finalize) {
  return Closing([&](Unit& u) -> DWORD {
    // DVD+R finalizes by a function of its own; elsewhere the multi-session field decides.
    const BYTE function = u.medium.profile == 0x1B && finalize ? 6 : 2;
    return u.mmc.Run({0x5B, 0x01, function, 0, 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0, kLongTimeoutMs);
  });
}

// Runs a closing command that returns at once and then follows each drive's progress. The length
// 65536 is the total that FollowImmediate counts against, so done can be shown unchanged. What
// Report answers is ignored here: once closing has begun, the host cannot cancel it.
DWORD JobWriter::Closing(const std::function<DWORD(Unit&)>& start) {
  // The drive's progress indication stands for the lead-out's blocks.
  status_.track = 170;
  status_.trackDone = 0;
  status_.trackLength = 65536;
  Report();
  DWORD code = OnEach(start);
  if (!code)
    code = OnEach([&](Unit& u) {
      return FollowImmediate(u.mmc, [&](int done, unsigned) {
        // Polls that bring no new figure are not passed on.
        if (DWORD(done) == status_.trackDone) return;
        status_.trackDone = DWORD(done);
        Report();
      });
    });
  status_.trackDone = status_.trackLength;
  Report();
  return code;
}

// The whole session is laid out before the first block goes out, as the cue sheet fixes every
// address in advance. The order is then parameters, cue sheet, lead-in if there is one, the tracks
// without a gap, and the flush that ends the session.
DWORD JobWriter::WriteAtOnce(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate) {
  RECJOB_TRACK* leadIn = nullptr;
  for (RECJOB_TRACK* t = session.firstTrack; t; t = t->next) {
    if (DWORD code = OpenTrack(*t)) return code;
    if (IsLeadIn(*t)) leadIn = t;
  }
  // Layout: each pregap lies before its track's index 1.
  std::vector<CueTrack> cue;
  std::vector<RECJOB_TRACK*> tracks;
  std::vector<DWORD> pregaps, postgaps;
  DWORD total = 0;
  for (RECJOB_TRACK* t = session.firstTrack; t; t = t->next) {
    if (IsLeadIn(*t)) continue;
    const BlockFormat format = FormatFor(*t, WriteStyle::kSessionAtOnce, false);
    if (!format.sourceBytes) return Ask(RE_UNSUPPORTED, kCancelAll, 0), RE_UNSUPPORTED;
    const DWORD pregap = PregapBefore(tracks.empty() ? nullptr : tracks.back(), *t);
    tracks.push_back(t);
    pregaps.push_back(pregap);
    postgaps.push_back(PostgapAfter(*t, t->next, format));
    total += pregap + t->length + postgaps.back();
  }
  // The first pregap lies before the next writable address and takes none of the free space.
  // Tracks of 10000 and 20000 blocks with pregaps of 150 each make a total of 30300, of which
  // 30150 must fit.
  if (DWORD code = PrepareMedium(disc, total - pregaps.front())) return Ask(code, kCancelAll, 0), code;
  const Unit& first = *std::find_if(units_.begin(), units_.end(), [](const Unit& u) { return u.live; });
  // On an empty disc with those tracks, pos starts at -150. Track 1 gets index 0 at -150 and index
  // 1 at 0, track 2 gets 10000 and 10150, and pos ends at 30150, which goes into the cue sheet as
  // the session's end.
  LONG pos = first.next - LONG(pregaps.front());
  for (size_t k = 0; k < tracks.size(); ++k) {
    const RECJOB_TRACK& t = *tracks[k];
    CueTrack c;
    c.number = BYTE(first.medium.nextTrack + k);
    c.control = ControlOf(t);
    c.form = FormatFor(t, WriteStyle::kSessionAtOnce, false).cueForm;
    // INT32_MIN stands for a track without index 0; a real address cannot be mistaken for it,
    // while 0 or -150 could.
    c.index0 = pregaps[k] ? pos : INT32_MIN;
    c.index1 = pos + LONG(pregaps[k]);
    std::vector<DWORD> offsets(t.indexes, t.indexes + t.indexCount);
    std::sort(offsets.begin(), offsets.end());
    // Offsets count from index 1, so 0 would repeat index 1 itself and one at or past the length
    // would fall outside the track. Both are dropped, and sorting makes the rest rise as the sheet
    // lists them.
    for (DWORD o : offsets)
      if (o > 0 && o < t.length) c.indexes.push_back(c.index1 + LONG(o));
    if (t.flags & 0x0800) c.isrc.assign(t.isrc, strnlen(t.isrc, 12));
    cue.push_back(c);
    pos = c.index1 + LONG(t.length + postgaps[k]);
  }
  const std::string mcn = &session == disc.firstSession ? std::string(disc.mcn, strnlen(disc.mcn, 13)) : "";
  const std::vector<BYTE> sheet = BuildCueSheet(cue, pos, mcn, leadIn != nullptr);
  WriteParameters wp = SessionParameters(disc, session, simulate, 2);
  wp.control = cue.front().control;
  wp.blockType = 0;
  wp.sessionFormat = SessionFormat(session);
  DWORD code = SendParameters(wp);
  if (!code)
    code = OnEach([&](Unit& u) {
      std::vector<BYTE> copy = sheet;
      const DWORD n = DWORD(copy.size());
      return u.mmc.Run({0x5D, 0, 0, 0, 0, 0, BYTE(n >> 16), BYTE(n >> 8), BYTE(n), 0}, Dir::kOut, copy.data(), n);
    });
  if (code) return Ask(code, kCancelAll, 0), code;
  if (leadIn && first.medium.leadInStart < -150) {
    if (DWORD c = WriteLeadIn(*leadIn, first.medium.leadInStart)) return c;
  }
  // Writing begins with the first pregap, not at the next writable address PrepareMedium had set;
  // blocks and cue sheet must agree from the first one on.
  for (Unit& u : units_) u.next = LONG(cue.front().index0 != INT32_MIN ? cue.front().index0 : cue.front().index1);
  for (size_t k = 0; k < tracks.size(); ++k) {
    RECJOB_TRACK& t = *tracks[k];
    const BlockFormat format = FormatFor(t, WriteStyle::kSessionAtOnce, false);
    // When the source holds less pregap than the layout wants, empty blocks go first: 100 of 150
    // in the source means 50 empty blocks, then the host's 100. When it holds more, only as many
    // as the layout has room for are asked for.
    const DWORD inSource = std::min(PregapInSource(t), pregaps[k]);
    if (DWORD c = WriteTrackData(t, format, inSource, pregaps[k] - inSource, false, kCancelAll, postgaps[k])) return c;
  }
  // Flushing the cache of a session written at once writes its lead-in and lead-out.
  code = simulate ? SynchronizeCaches() : Closing([](Unit& u) {
    return u.mmc.Run({0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0, kLongTimeoutMs);
  });
  if (code) return Ask(code, kCancelAll, 0), code;
  return 0;
}

// Reads the whole R-W data into memory first and then writes it round and round, 96 bytes a block.
// With 1000 blocks of data and a lead-in from -11000, the data goes out ten times in full and its
// first 850 blocks once more.
DWORD JobWriter::WriteLeadIn(RECJOB_TRACK& leadIn, LONG start) {
  // The lead-in's R-W data repeats until the program area begins.
  const DWORD blocks = leadIn.length;
  if (blocks == 0) return 0;
  std::vector<BYTE> packs(size_t(blocks) * 96);
  TrackFeed feed(leadIn, 96, blocks, restart_);
  DWORD code = feed.Open();
  if (!code) code = feed.Next(packs.data(), blocks);
  // The lead-in's reading counts as the host's open one, which ReleaseHost can end later, and the
  // next feed starts afresh.
  if (feed.Started()) readTrack_ = &leadIn, restart_ = true;
  if (code) return Ask(code, kCancelAll, 0), code;
  status_.track = 0;
  status_.trackDone = 0;
  status_.trackLength = DWORD(-150 - start);
  if (!Report()) return Ask(RE_USER_ABORT, kCancelAll, 0), RE_USER_ABORT;
  for (Unit& u : units_) u.next = start;
  std::vector<BYTE> chunk(kChunkBlocks * 96);
  for (LONG lba = start, k = 0; lba < -150;) {
    const DWORD n = DWORD(std::min<LONG>(kChunkBlocks, -150 - lba));
    // k runs on across the chunks, so the repetition is not broken where one write ends and the
    // next begins.
    for (DWORD i = 0; i < n; ++i, ++k) std::memcpy(&chunk[i * 96], &packs[size_t(k % LONG(blocks)) * 96], 96);
    if (DWORD c = WriteBlocks(chunk.data(), n, 96)) return Ask(DeviceCode(c, lba), kCancelAll, DWORD(lba), c), c;
    lba += LONG(n);
    status_.trackDone += n;
  }
  return 0;
}

// All tracks are opened and their formats checked in a loop of their own, so an unusable later
// track is found before the first one is written.
DWORD JobWriter::WriteDvd(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate) {
  for (RECJOB_TRACK* t = session.firstTrack; t; t = t->next) {
    if (IsLeadIn(*t)) continue;
    if (DWORD code = OpenTrack(*t)) return code;
    if (!FormatFor(*t, WriteStyle::kTrackAtOnce, true).sourceBytes) return Ask(RE_UNSUPPORTED, kCancelAll, 0), RE_UNSUPPORTED;
  }
  for (RECJOB_TRACK* t = session.firstTrack; t; t = t->next) {
    if (IsLeadIn(*t)) continue;
    // Sequential media: at once for a single track of a disc that is finalized (a disc written at once is
    // closed at its end), else incremental; overwritable media take any.
    const BYTE writeType = session.kind == 1 && session.tracks == 1 && session.closing == 3 ? 2 : 0;
    WriteParameters wp = SessionParameters(disc, session, simulate, writeType);
    wp.control = 4;
    wp.blockType = 8;
    DWORD code = SendParameters(wp, true);
    if (!code) code = PrepareMedium(disc, t->length);
    // A disc written at once on sequential media has its length reserved beforehand. DVD+R,
    // profile 0x1B, and overwritable media are passed over, and a simulation reserves nothing.
    if (!code && wp.writeType == 2 && !simulate)
      code = OnEach([&](Unit& u) -> DWORD {
        if (u.medium.overwritable || u.medium.profile == 0x1B) return 0;
        const DWORD n = t->length;
        return u.mmc.Run({0x53, 0, 0, 0, 0, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n), 0});
      });
    // This must follow PrepareMedium, which sets the next address of overwritable media to 0 and
    // would undo the session's own position.
    if (!code && (session.flags & 0x01))
      for (Unit& u : units_)
        if (u.medium.overwritable) u.next = session.writePosition;
    if (code) return Ask(code, kCancelAll, 0), code;
    code = WriteTrackData(*t, FormatFor(*t, WriteStyle::kTrackAtOnce, true), 0, 0, false, kCancelAll);
    if (code) return code;
    const bool sequential = std::any_of(units_.begin(), units_.end(), [](const Unit& u) { return u.live && !u.medium.overwritable; });
    if (DWORD c = sequential ? FinishTrack() : SynchronizeCaches()) return Ask(c, kCancelAll, 0), c;
  }
  const bool sequential = std::any_of(units_.begin(), units_.end(), [](const Unit& u) { return u.live && !u.medium.overwritable; });
  if (!simulate && sequential && session.closing >= 2) {
    status_.track = 170;
    if (!Report()) return Ask(RE_USER_ABORT, kCancelAll, 0), RE_USER_ABORT;
    if (DWORD code = CloseSession(session.closing == 3)) return Ask(code, kCancelAll, 0), code;
  }
  return 0;
}

// Makes a block that has no source data. The address matters in the first two cases, because a
// whole sector carries it in its header; audio and blocks without a header are plain zeros.
void JobWriter::EmptyBlock(const RECJOB_TRACK& t, const BlockFormat& format, LONG lba, BYTE* out) const {
  if (raw_) {
    ComposeRaw(t, nullptr, lba, out);
  } else if (!format.audio && format.writeBytes == 2352) {
    RawMainChannel(t, nullptr, lba, out);
    cdsector::Scramble(out);  // whole sectors go unscrambled
  } else {
    std::memset(out, 0, format.writeBytes);
  }
}

// Sends up to four stretches in order: empty pregap, pregap from the source, the track's blocks
// and the postgap. This thread only fills slots and reports; every way out calls end before it
// asks the host anything or touches the recorders, so the two threads never use a drive at once.
DWORD JobWriter::WriteTrackData(RECJOB_TRACK& t, const BlockFormat& format, DWORD pregapSource, DWORD zeroPregap,
                                bool skipPregap, DWORD allowed, DWORD postgap) {
  TrackFeed feed(t, format.sourceBytes, pregapSource + t.length, restart_);
  if (DWORD code = feed.Open()) return Ask(code, kCancelAll, 0), code;
  status_.track = t.number;
  status_.trackLength = t.length + (skipPregap ? 0 : pregapSource + zeroPregap);
  status_.trackDone = 0;
  if (!Report()) return Ask(RE_USER_ABORT, kCancelAll, 0), RE_USER_ABORT;
  // Blocks a write: as many as one read request of the host brings, at most 128.
  const DWORD chunk = std::clamp<DWORD>(TrackFeed::RequestBytes(format.sourceBytes) / format.sourceBytes, 1, kMaxChunkBlocks);
  const size_t slotBytes = size_t(chunk) * format.writeBytes;
  // No more ring than the track fills.
  const size_t ringBytes = std::min(ReadAheadBytes(h_.buffers, h_.bufferBlocks, format.writeBytes, SpeedMultiplier(),
                                                   CurrentMediumIsDvd()),
                                    size_t(zeroPregap + pregapSource + t.length + postgap) * format.writeBytes + slotBytes);
  std::vector<BYTE> source(chunk * format.sourceBytes);
  // The job's thread reads and converts the blocks into the ring; the writer thread sends them. While it
  // runs, only the writer thread speaks to the recorders.
  LONG writeFailedAt = -1;
  // Until the drive has answered for this track, ShowBuffer falls back on the ring's level instead
  // of showing the last track's figures.
  ForgetDriveBuffer();
  WriteRing ring((ringBytes + slotBytes - 1) / slotBytes, slotBytes, [&](const BYTE* data, DWORD blocks) {
    const LONG lba = CurrentAddress();
    const DWORD code = WriteBlocks(data, blocks, format.writeBytes);
    // Prefers the block the drive named over the first address of the write; lba was taken before
    // the write for that reason. The job's thread reads this value only after the ring has
    // stopped.
    if (code) writeFailedAt = failedBlock_ >= 0 ? std::exchange(failedBlock_, -1) : lba;
    else ReadDriveBuffer();
    PublishResults();
    return code;
  });
  streaming_ = true;
  // The ring counts from 0 for each track, so its count is added to where track and total stood at
  // the start.
  const DWORD trackDone = status_.trackDone, totalDone = status_.totalDone;
  bool ringFull = false;  // the ring has once been full: from then on its lowest level is measured
  uint64_t reported = 0;  // counted blocks written at the last report
  const auto step = [&](bool sourceEnded) -> bool {
    const WriteRing::State s = ring.Snapshot();
    // The host is told of every write, as it was before; a slot filled alone is no news (and a report
    // with nothing done would read as the start of a pass).
    if (s.counted == reported) return true;
    reported = s.counted;
    status_.trackDone = trackDone + DWORD(s.counted);
    status_.totalDone = totalDone + DWORD(s.counted);
    ShowBuffer(s.queuedBytes, s.capacityBytes);
    // Measuring starts once less than one free slot is left and ends with the source. Otherwise
    // the filling at the start and the draining at the end would pass for a host that reads too
    // slowly.
    ringFull = ringFull || s.queuedBytes + slotBytes > s.capacityBytes;
    NoteReadAhead(s, ringFull && !sourceEnded);
    return Report();
  };
  // The writer stopped (or is stopped): the job's thread has the recorders again.
  const auto end = [&]() {
    ring.Stop();
    streaming_ = false;
    PublishResults();
  };
  // Callers pass status 0 when Acquire gave no slot; the real reason is then the ring's failure,
  // which also outranks a status of the caller's own. The writer is stopped first, so that failure
  // and its address are final when they are read.
  const auto fail = [&](DWORD status, LONG lba) -> DWORD {
    end();
    if (feed.Started()) readTrack_ = &t;
    const WriteRing::State s = ring.Snapshot();
    if (s.failure) status = s.failure, lba = writeFailedAt;
    status_.bufferLevel = 0;
    const DWORD code = status == RE_USER_ABORT || status == 0x202 || status == 0x201 ? status : DeviceCode(status, lba);
    // A code below 0x1000 that needed no translation lets the host only cancel. If DeviceCode
    // replaced the status, the drive's own word goes along as the second code.
    Ask(code, status == code && code < 0x1000 ? kCancelAll : allowed, DWORD(lba), code == status ? 0 : status);
    return code;
  };
  // Runs ahead of the recorders' address by what waits in the ring, and is taken before the first
  // Commit, while nothing can have moved that address yet.
  LONG lba = CurrentAddress();  // of the next block filled
  std::vector<BYTE> zeros(raw_ ? 0 : slotBytes, 0);
  for (DWORD done = 0; done < zeroPregap;) {
    const DWORD n = std::min(chunk, zeroPregap - done);
    BYTE* slot = ring.Acquire();
    if (!slot) return fail(0, lba);
    if (raw_)
      for (DWORD i = 0; i < n; ++i) ComposeRaw(t, nullptr, lba + LONG(i), &slot[i * format.writeBytes]);
    else
      std::memcpy(slot, zeros.data(), n * format.writeBytes);
    ring.Commit(n, n * format.writeBytes, n);
    done += n;
    lba += LONG(n);
    if (!step(false)) return fail(RE_USER_ABORT, lba);
  }
  const DWORD blocks = pregapSource + t.length;
  for (DWORD done = 0; done < blocks;) {
    // A chunk never mixes pregap and track blocks, so that a skipped pregap is not written.
    const DWORD limit = done < pregapSource ? pregapSource - done : blocks - done;
    const DWORD n = std::min(chunk, limit);
    const bool pregap = done < pregapSource;
    if (pregap && skipPregap) {
      // The blocks are still read, since the host delivers pregap and track as one stream; they
      // reach no slot, and lba stays where it is.
      if (DWORD code = feed.Next(source.data(), n)) return fail(code, lba);
      done += n;
      continue;
    }
    BYTE* slot = ring.Acquire();
    if (!slot) return fail(0, lba);
    // Blocks that need no conversion are read straight into the slot, which saves a copy. Raw
    // blocks are always composed from the separate source buffer.
    const bool asItStands = !raw_ && WrittenAsItStands(format, t.dataMode);
    if (DWORD code = feed.Next(asItStands ? slot : source.data(), n)) return fail(code, lba);
    done += n;
    if (raw_)
      for (DWORD i = 0; i < n; ++i)
        ComposeRaw(t, &source[i * format.sourceBytes], lba + LONG(i), &slot[i * format.writeBytes]);
    else if (!asItStands)
      for (DWORD i = 0; i < n; ++i)
        ConvertBlock(format, t.dataMode, &source[i * format.sourceBytes], &slot[i * format.writeBytes]);
    ring.Commit(n, n * format.writeBytes, pregap ? 0 : n);
    lba += LONG(n);
    if (!step(done == blocks)) return fail(RE_USER_ABORT, lba);
  }
  for (DWORD done = 0; done < postgap;) {
    const DWORD n = std::min(chunk, postgap - done);
    BYTE* slot = ring.Acquire();
    if (!slot) return fail(0, lba);
    for (DWORD i = 0; i < n; ++i) EmptyBlock(t, format, lba + LONG(i), &slot[i * format.writeBytes]);
    ring.Commit(n, n * format.writeBytes, 0);
    done += n;
    lba += LONG(n);
    if (!step(true)) return fail(RE_USER_ABORT, lba);
  }
  // What is still in the ring goes out; the progress follows each write.
  for (;;) {
    const WriteRing::State s = ring.Snapshot();
    // Failure is tested before idle, so a writer that stopped on an error is not taken for one
    // that has finished.
    if (s.failure) return fail(0, lba);
    if (s.idle) break;
    ring.WaitForWrite();
    if (!step(true)) return fail(RE_USER_ABORT, lba);
  }
  end();
  status_.bufferLevel = 0;
  if (feed.Started()) readTrack_ = &t, restart_ = false;
  return 0;
}

// The first live recorder speaks for all of them.
LONG JobWriter::CurrentAddress() const {
  for (const Unit& u : units_)
    if (u.live) return u.next;
  return 0;
}

// Each recorder's address moves on only after its own write succeeded. Addresses below 0 travel as
// 32-bit two's complement: -150 is sent as 0xFFFFFF6A. failedBlock_ is cleared first, so a block
// named by an earlier failure is not blamed for this one.
DWORD JobWriter::WriteBlocks(const BYTE* data, DWORD blocks, DWORD blockBytes) {
  failedBlock_ = -1;
  if (!PassHold()) return RE_USER_ABORT;  // stopped while held: this block never reaches the disc
  return OnEach([&](Unit& u) -> DWORD {
    const LONG lba = u.next;
    const DWORD a = DWORD(lba);
    DWORD code = u.mmc.Run({0x2A, 0, BYTE(a >> 24), BYTE(a >> 16), BYTE(a >> 8), BYTE(a), 0, BYTE(blocks >> 8), BYTE(blocks), 0},
                           Dir::kOut, const_cast<BYTE*>(data), blocks * blockBytes);
    if (code == 0) u.next += LONG(blocks);
    else if (LONG failed = u.mmc.FailedBlock(); failed >= lba && failed < lba + LONG(blocks)) failedBlock_ = failed;
    return code;
  });
}

// Puts an engine code in place of a drive's status where one says more: lost streaming becomes a
// buffer underrun, and a failure at block 333010 on a medium of 333000 blocks becomes beyond
// capacity, whatever sense the drive gave.
DWORD JobWriter::DeviceCode(DWORD status, LONG lba) const {
  if (AscAscq(status) == 0x0C09) return RE_BUFFER_UNDERRUN;  // loss of streaming
  for (const Unit& u : units_)
    if (u.medium.capacity > 0 && lba >= u.medium.capacity) return RE_BEYOND_CAPACITY;
  return status;
}

// Sends the host a read call that has only the end flag and the track set. Clearing readTrack_
// makes a second call harmless, as there is then no reading left to end.
void JobWriter::ReleaseHost() {
  if (!readTrack_) return;
  RECJOB_READ r{};
  r.size = sizeof r;
  r.flags = 0x02;
  r.track = readTrack_->number;
  r.trackInfo = readTrack_->trackInfo;
  readTrack_->read(&r);
  readTrack_ = nullptr;
  restart_ = true;  // a later pass starts the host's data again
}

// Describes the whole disc to the host, all sessions together; a disc with both kinds of tracks
// sets both 0x40 and 0x20. Only the answer 3 counts as a disc given, and without a callback there
// is none.
bool JobWriter::AskForDisc(const RECJOB_DISC& disc, const Unit& unit) {
  if (!h_.newDisc) return false;
  RECJOB_NEWDISC n{};
  n.size = sizeof n;
  n.recorderId = PackedRecorderId(*unit.device);
  DWORD size = 0;
  int tracks = 0;
  for (const RECJOB_SESSION* s = disc.firstSession; s; s = s->next) {
    if (s->closing == 2) n.flags |= 0x100;
    for (const RECJOB_TRACK* t = s->firstTrack; t; t = t->next) {
      if (IsLeadIn(*t)) continue;
      n.flags |= t->trackMode == 0 ? 0x40 : 0x20;
      if (t->trackMode >= 2) n.flags |= 0x200;
      size += t->length + t->pregap;
      ++tracks;
    }
  }
  if (h_.testMode == 2) n.flags |= 0x400;
  n.sizeRequired = size;
  n.writePosition = -1;
  n.trackCount = BYTE(std::min(tracks, 255));
  return h_.newDisc(&n) == 3;
}

// Records the error for the host and decides action_, which WriteDisc and WriteTrackAtOnce read
// afterwards. Cancel is set beforehand and stays when the user aborted, when the host has no
// question callback or when its answer is not acceptable. The return value is the action, not the
// code.
DWORD JobWriter::Ask(DWORD code, DWORD allowed, DWORD block, DWORD code2, const CString& message) {
  RECJOB_ERROR& e = *h_.error;
  e.code = code;
  e.code2 = code2;
  e.disc = discNumber_;
  e.track = status_.track;
  e.copy = status_.copy;
  e.block = block;
  e.bod = block;
  e.allowed = allowed;
  e.action = kCancelAll;
  e.speedRecord = &h_;
  action_ = kCancelAll;
  if (code == RE_USER_ABORT || !h_.question) return action_;
  BYTE text[256] = {};
  WORD size = sizeof text;
  Q9RE_TranslateSCSIError(code, text, &size, 0, nullptr);
  std::snprintf(e.message, sizeof e.message, "%s", message.empty() ? reinterpret_cast<char*>(text) : message.c_str());
  if (code2) {
    // The first translation left the length of its text in size, so the full room has to be given
    // again.
    size = sizeof text;
    std::memset(text, 0, sizeof text);
    Q9RE_TranslateSCSIError(code2, text, &size, 0, nullptr);
    std::snprintf(e.detail, sizeof e.detail, "%s", reinterpret_cast<char*>(text));
  }
  const DWORD chosen = h_.question(&e);
  // Only an allowed action is taken; anything else cancels.
  static constexpr DWORD kActions[] = {kCancelAll, kCloseAndAbort, kFinalizeAndRetry, kCloseAndNext,
                                       kDiscardAndRetry, kDiscardAndNext, kSkipTrack, kRetryTrack};
  const bool known = std::find(std::begin(kActions), std::end(kActions), chosen) != std::end(kActions);
  // The answer must be one of the listed actions with all its bits among the allowed ones. During
  // a simulation only discarding and retrying is taken besides cancelling, as there is no written
  // part to close or skip.
  if (known && (allowed & chosen) == chosen && !(simulate_ && chosen != kCancelAll && chosen != kDiscardAndRetry))
    action_ = chosen;
  e.action = action_;
  return action_;
}

// False means the host's callback answered 0 and wants the job cancelled; without a callback the
// job just goes on. While a track streams, the writer thread publishes the results itself, because
// units_ is then in its hands.
bool JobWriter::Report() {
  if (!streaming_) PublishResults();
  {
    std::lock_guard<std::mutex> lock(shared_);
    std::copy(results_.begin(), results_.end(), std::begin(status_.results));
  }
  return !h_.status || h_.status(&status_) != 0;
}

void JobWriter::PublishResults() {
  std::lock_guard<std::mutex> lock(shared_);
  for (size_t k = 0; k < results_.size(); ++k) results_[k] = k < units_.size() ? units_[k].result : 0;
}

// Asks the first live recorder only. A size of 2000000 with 500000 free gives a level of 1500000
// and 75 percent; a free figure above the size counts as an empty buffer. A refused command or a
// size of 0 leaves the last figures in place.
void JobWriter::ReadDriveBuffer() {
  for (const Unit& u : units_) {
    if (!u.live) continue;
    BYTE cap[12] = {};
    if (u.mmc.Run({0x5C, 0, 0, 0, 0, 0, 0, 0, sizeof cap, 0}, Dir::kIn, cap, sizeof cap) == 0) {
      const DWORD size = DWORD(cap[4]) << 24 | DWORD(cap[5]) << 16 | DWORD(cap[6]) << 8 | cap[7];
      const DWORD free = DWORD(cap[8]) << 24 | DWORD(cap[9]) << 16 | DWORD(cap[10]) << 8 | cap[11];
      if (size) {
        std::lock_guard<std::mutex> lock(shared_);
        driveSize_ = size;
        driveLevel_ = size - std::min(size, free);
        drivePercent_ = int(uint64_t(driveLevel_) * 100 / size);
      }
    }
    return;
  }
}

void JobWriter::ForgetDriveBuffer() {
  std::lock_guard<std::mutex> lock(shared_);
  driveLevel_ = driveSize_ = 0;
}

// The drive's own buffer is shown once it is known, the ring until then; the size is at least 1
// either way.
void JobWriter::ShowBuffer(size_t ringLevel, size_t ringSize) {
  std::lock_guard<std::mutex> lock(shared_);
  if (driveSize_) {
    status_.bufferSize = driveSize_;
    status_.bufferLevel = driveLevel_;
  } else {
    status_.bufferSize = DWORD(std::max<size_t>(ringSize, 1));
    status_.bufferLevel = DWORD(std::min<size_t>(ringLevel, status_.bufferSize));
  }
}

// Keeps the lowest levels over all tracks of the job; a negative minimum means nothing has been
// measured yet. The ring's size is noted even when the levels do not count.
void JobWriter::NoteReadAhead(const WriteRing::State& s, bool measuring) {
  std::lock_guard<std::mutex> lock(shared_);
  ReadAheadStats& stats = readAhead_;
  stats.ringBytes = std::max(stats.ringBytes, s.capacityBytes);
  if (!measuring) return;
  const int ring = int(uint64_t(s.queuedBytes) * 100 / std::max<size_t>(s.capacityBytes, 1));
  stats.lowestRingPercent = stats.lowestRingPercent < 0 ? ring : std::min(stats.lowestRingPercent, ring);
  if (drivePercent_ >= 0)
    stats.lowestDrivePercent =
        stats.lowestDrivePercent < 0 ? drivePercent_ : std::min(stats.lowestDrivePercent, drivePercent_);
}

// The wider field wins when both are set, and 0 means the job names no speed.
int JobWriter::SpeedMultiplier() const {
  const DWORD code = h_.speed32 ? h_.speed32 : h_.speed;
  return code ? SpeedCodeMultiplier(code) : 0;
}

bool JobWriter::CurrentMediumIsDvd() const {
  for (const Unit& u : units_)
    if (u.live) return u.medium.dvd;
  return false;
}

}  // namespace receng
