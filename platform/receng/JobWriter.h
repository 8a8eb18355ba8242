// The writer behind Q9RE_ExecuteJob: discs, copies and passes, sessions in their write modes, the
// status records, and the error question with its recovery actions.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <vector>

#include "MmcDriver.h"
#include "RawLayout.h"
#include "TrackFormat.h"
#include "WriteRing.h"
#include "WriteSetup.h"
#include "recjob.h"

namespace receng {

// Recovery actions the host may choose.
enum : DWORD {
  kCancelAll = 0x5,
  kCloseAndAbort = 0x10005,
  kFinalizeAndRetry = 0x10001,
  kCloseAndNext = 0x10003,
  kDiscardAndRetry = 0x1,
  kDiscardAndNext = 0x3,
  kSkipTrack = 0x6,
  kRetryTrack = 0x7,
};

bool IsLeadIn(const RECJOB_TRACK& t);
// Disc type of the write parameters page and the lead-in: CD-DA/CD-ROM, CD-i or CD-ROM XA.
BYTE SessionFormat(const RECJOB_SESSION& s);

// False for a tree the writer cannot carry out (checked before anything is written).
bool JobSupported(const RECJOB_HEADER& header);

class JobWriter {
 public:
  JobWriter(RECJOB_HEADER& header, const std::vector<_q9recengdevice*>& devices);
  ~JobWriter();
  JobWriter(const JobWriter&) = delete;
  JobWriter& operator=(const JobWriter&) = delete;
  DWORD Run();

 private:
  struct Unit {
    MmcDriver mmc;
    DWORD result = 0;
    bool live = true;
    MediumState medium;
    LONG next = 0;  // address of the next block written
    _q9recengdevice* device = nullptr;
    // What the recorder's record names while the job runs (the host's open callback reads them).
    _RECORDER_EX info{};
    RECENG_MEDIUM published{};
  };
  // Names (or forgets) the job's records in the recorders' device records.
  void Name(bool on);
  // Reads the medium state of the live recorders and publishes it through their records.
  void ReadMedia();
  static void Publish(Unit& u);
  enum class DiscEnd { kDone, kRetry, kNext, kStop };

  DiscEnd WriteDisc(RECJOB_DISC& disc, bool simulate);
  DWORD WriteSession(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate);
  DWORD WriteTrackAtOnce(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate);
  DWORD WriteAtOnce(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate);
  // A session at once written raw: the host sends lead-in, pregaps, tracks and lead-out with their
  // subchannel.
  DWORD WriteRaw(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate);
  // Raw blocks from rawFrom_ on (lead-in or lead-out) with main channel of track t.
  DWORD WriteRawSpan(const RECJOB_TRACK& t, LONG from, LONG to, const std::vector<BYTE>& rw);
  // One raw block of the track at lba from its source block (null: made up).
  void ComposeRaw(const RECJOB_TRACK& t, const BYTE* source, LONG lba, BYTE* out) const;
  DWORD WriteDvd(RECJOB_DISC& disc, RECJOB_SESSION& session, bool simulate);
  DWORD WriteLeadIn(RECJOB_TRACK& leadIn, LONG start);
  // Writes a track's blocks at the recorders' next addresses: zeroPregap blocks of zeros, then
  // pregapSource blocks of the source (passed over with skipPregap), then the track, then postgap empty
  // blocks of the track's mode. A device error asks the question with the allowed actions.
  DWORD WriteTrackData(RECJOB_TRACK& track, const BlockFormat& format, DWORD pregapSource, DWORD zeroPregap,
                       bool skipPregap, DWORD allowed, DWORD postgap = 0);
  // A block of the track that carries nothing: silence, or an empty sector of its mode.
  void EmptyBlock(const RECJOB_TRACK& track, const BlockFormat& format, LONG lba, BYTE* out) const;
  DWORD WriteBlocks(const BYTE* data, DWORD blocks, DWORD blockBytes);
  LONG CurrentAddress() const;
  DWORD OpenTrack(RECJOB_TRACK& track);
  // The header's speed code (0: the fastest) on every recorder.
  void ApplySpeed();
  // False when the recorder holds no disc or one that takes no further writing.
  static bool MediumTakesWrite(Unit& u);
  // Sees that every live recorder holds a disc for the pass (a new one for every further copy): each
  // recorder's disc is asked for by its own request. A recorder whose request is cancelled while another
  // has its disc drops out; false when none is left.
  bool DiscsForPass(const RECJOB_DISC& disc, bool mediumUsed);
  // Reads the medium of every recorder, checks that blocks fit and sets the next addresses.
  DWORD PrepareMedium(const RECJOB_DISC& disc, DWORD blocks);
  // The write parameters every write style shares (type, test write, underrun protection, whether a session
  // may follow); the style sets its own fields.
  static WriteParameters SessionParameters(const RECJOB_DISC& disc, const RECJOB_SESSION& session, bool simulate,
                                           BYTE writeType);
  // Sends the write parameters page to every live recorder; overwritable media pass when skipOverwritable.
  DWORD SendParameters(const WriteParameters& wp, bool skipOverwritable = false);
  // SYNCHRONIZE CACHE: what the recorder holds in its buffer reaches the disc.
  static DWORD SynchronizeCache(Unit& u);
  DWORD SynchronizeCaches();
  DWORD FinishTrack();
  DWORD CloseSession(bool finalize);
  // Starts a closing command with its immediate bit on every live recorder and follows it to its end;
  // the host sees its progress as the lead-out's.
  DWORD Closing(const std::function<DWORD(Unit&)>& start);
  // Tells the host that the track data it handed out is no longer needed.
  void ReleaseHost();

  // Runs a command on every live recorder; a recorder that fails drops out with its code while others
  // remain, and the code comes back when the last one fails.
  template <typename F>
  DWORD OnEach(F&& command);
  bool AskForDisc(const RECJOB_DISC& disc, const Unit& unit);
  // Fills the error record and asks; answers the chosen action (cancel when nobody can be asked or the
  // answer is not among the allowed ones).
  // message, when given, replaces the code's own text.
  DWORD Ask(DWORD code, DWORD allowed, DWORD block, DWORD code2 = 0, const CString& message = {});
  // Hands the status to the host (on the job's thread) with the recorders' results.
  bool Report();
  // Copies the recorders' results where Report takes them (the writer thread changes them while it runs).
  void PublishResults();
  // Asks the first live recorder how full its buffer is (READ BUFFER CAPACITY).
  void ReadDriveBuffer();
  // The status's buffer is what the recorder last reported of its own buffer, so that the bar shows a
  // drive running empty; the ring's level (the data read ahead) stands in while the recorder has reported
  // nothing since the track began.
  void ForgetDriveBuffer();
  void ShowBuffer(size_t ringLevel, size_t ringSize);
  void NoteReadAhead(const WriteRing::State& s, bool measuring);
  // The header's speed multiplier, 0 for the fastest.
  int SpeedMultiplier() const;
  bool CurrentMediumIsDvd() const;
  DWORD DeviceCode(DWORD status, LONG lba) const;

  RECJOB_HEADER& h_;
  std::vector<Unit> units_;
  RECJOB_STATUS status_{};
  bool restart_ = false;                // the host handed out data before: ask from the track's start
  RECJOB_TRACK* readTrack_ = nullptr;   // the last track read through the host
  LONG failedBlock_ = -1;               // the block the last failed write named, -1 when none
  DWORD action_ = 0;                    // the action chosen for the error that ended the disc
  DWORD jobCode_ = 0;                   // an error the job went on after
  WORD discNumber_ = 0;
  bool simulate_ = false;
  const RawSession* raw_ = nullptr;  // the session being written raw
  size_t rawTrack_ = 0;              // its track being written
  bool streaming_ = false;           // a writer thread sends the track's blocks
  std::mutex shared_;                // guards what the writer thread and the job's thread both touch:
  std::array<DWORD, 8> results_{};   // the recorders' results as last published
  int drivePercent_ = -1;            // the recorder's buffer as last asked
  DWORD driveLevel_ = 0, driveSize_ = 0;  // its bytes in use and its size, 0: not asked in this track
  ReadAheadStats readAhead_;
};

template <typename F>
DWORD JobWriter::OnEach(F&& command) {
  DWORD last = 0;
  for (Unit& u : units_) {
    if (!u.live) continue;
    if (DWORD code = command(u)) {
      last = code;
      u.result = code;
      u.live = false;
    }
  }
  if (std::any_of(units_.begin(), units_.end(), [](const Unit& u) { return u.live; })) return 0;
  // Every recorder failed: the last code stands for the job; they all take part in the retry.
  for (Unit& u : units_) u.live = true;
  return last ? last : RE_PARAMETER;
}

}  // namespace receng
