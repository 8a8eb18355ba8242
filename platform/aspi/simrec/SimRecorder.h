// A simulated MMC-5 recorder (peripheral type 5) whose medium lives in a disc file. It answers the CDBs
// that initiators send (our own layer and outside burning programs alike) with data, status and fixed
// format sense, and obeys the medium's write rules. Faults can be injected for tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "SimDisc.h"

namespace simrec {

enum : uint8_t { kStatusGood = 0x00, kStatusCheck = 0x02, kStatusBusy = 0x08 };
enum class DataDir { kNone, kIn, kOut };

struct ScsiOutcome {
  uint8_t status = kStatusGood;
  uint8_t sense[18] = {};   // fixed format, valid with kStatusCheck
  uint32_t transferred = 0;  // data bytes moved
  bool timedOut = false;     // the command never completed (host side time-out)
};

enum class FaultKind {
  kBusy,           // status BUSY
  kTimeout,        // the command does not complete
  kNoMedium,       // 02/3A/00
  kWriteError,     // 03/0C/00 when a write reaches the block
  kUnitAttention,  // 06/28/00
  kBufferUnderrun,  // 03/0C/09 on the next write
  kLongWrite,       // 02/04/08: long write in progress (the buffer is full)
  kInProgress,      // 02/04/07: operation in progress (a track or session is being closed)
  kBecomingReady    // 02/04/01: in process of becoming ready (a disc just went in)
};

struct Fault {
  FaultKind kind = FaultKind::kBusy;
  int times = 1;         // commands it hits (write error: once, at the block)
  int32_t block = -1;    // kWriteError: the failing address
  uint8_t opcode = 0xFF; // only commands with this operation code (0xFF: any); not for kWriteError
};

// "busy", "timeout", "nomedium", "writeerror@BLOCK", "unitattention", "underrun", "longwrite",
// "inprogress" (on REQUEST SENSE, ":03": the sense comes as data, with the operation's progress),
// "becomingready", optionally ":OPCODE"
// (hex) and "*TIMES"; several joined by commas. False on a malformed text.
bool ParseFaults(const std::string& text, std::vector<Fault>& faults);

enum class Tray { kClosed, kOpen };

class SimRecorder {
 public:
  SimRecorder();
  // Opens the disc file as the medium in a closed tray (unit attention pending, as after loading).
  bool Load(const std::string& discPath, std::string& error);
  // Where the next disc comes from when the tray closes after an eject, as a person puts one in: a folder
  // (its disc files in name order, each taken once by any recorder of the process) or a template disc file
  // (a new blank disc of its medium and size each time, made beside the first disc as DISC.2, DISC.3, ...).
  // Empty: the disc that was in stays in. With none left the tray closes on the disc that was in.
  void SetNextDiscs(const std::string& folderOrTemplate);
  const std::string& DiscPath() const { return file_.Path(); }

  ScsiOutcome Execute(const uint8_t* cdb, int cdbLength, DataDir dir, uint8_t* data, uint32_t length);

  void InjectFault(const Fault& fault);
  void SetTray(Tray tray);
  // The medium is taken out (tray stays as it is) or put back.
  void SetMediumPresent(bool present);
  void SetBecomingReady(bool busy) { becomingReady_ = busy; }
  // A copy of the disc as it stands.
  SimDisc Disc();
  // Real-time streaming: the buffer drains at the set write speed, a write waits for room in it, and the
  // buffer running empty while data streams counts as an underrun (the drive's protection then resumes
  // the write; with protection off in the write parameters the write fails with loss of streaming, as the
  // disc would be ruined). Off by default: writes never wait. timeScale multiplies the time writes take.
  void SetRealTime(bool on, double timeScale = 1);
  // A drive's pace: writes stream as above, and blanking, closing a track or session and formatting take
  // the time their size gives at the write speed; meanwhile the unit answers NOT READY, operation in
  // progress (a command without its immediate bit returns when the work is done). timeScale multiplies
  // every such time (1: a real drive's; tests scale it down); 0 takes everything at once.
  void SetPace(double timeScale);
  // A slow drive: the next so many commands (-1: all) each take that long before the unit looks at them,
  // as a drive does that is busy with itself. Setting it again (0: none) ends a wait under way.
  void SetAnswerDelay(std::chrono::milliseconds delay, int commands = -1);
  struct StreamStats {
    int underruns = 0;
    double lowestPercent = 100;  // the lowest buffer level once it was full, the final flush aside
  };
  StreamStats Streaming();
  // The write speed set (kB/s; 0xFFFF: the unit's fastest).
  uint16_t WriteSpeed();
  // Writes waiting for room in the buffer now, the unit let go meanwhile (real time).
  int WritesWaitingForRoom() const { return waitingForRoom_; }

  static constexpr uint32_t kBufferBytes = 2 * 1024 * 1024;
  static const char kVendor[9];
  static const char kProduct[17];
  static const char kRevision[5];

 private:
  struct Reply;
  struct SaoLayout;
  using Handler = void (SimRecorder::*)(Reply&);

  // Helpers for handlers.
  void Fail(Reply& r, uint8_t key, uint8_t asc, uint8_t ascq);
  // REQUEST SENSE while an operation is in progress: its sense as data, with progress of 65536.
  void InProgressSense(Reply& r, uint16_t progress);
  bool NeedMedium(Reply& r);
  bool PullOut(Reply& r, std::vector<uint8_t>& params);
  void Put(Reply& r, const std::vector<uint8_t>& bytes, uint32_t allocation);
  bool Persist(Reply& r);

  // Unit and device (SimUnit.cpp).
  void TestUnitReady(Reply& r);
  void RequestSense(Reply& r);
  void Inquiry(Reply& r);
  void StartStopUnit(Reply& r);
  void PreventAllow(Reply& r);
  void EventStatus(Reply& r);
  void ReadBufferCapacity(Reply& r);
  void SetCdSpeed(Reply& r);
  void SetStreaming(Reply& r);
  void MechanismStatus(Reply& r);
  // Features and pages (SimFeatures.cpp).
  void GetConfiguration(Reply& r);
  void ModeSense10(Reply& r);
  void ModeSelect10(Reply& r);
  void GetPerformance(Reply& r);
  void ReadFormatCapacities(Reply& r);
  std::vector<uint8_t> CapabilitiesPage() const;
  // Disc structure (SimDiscInfo.cpp).
  void ReadDiscInformation(Reply& r);
  void ReadDvdStructure(Reply& r);
  void ReadTrackInformation(Reply& r);
  void ReadToc(Reply& r);
  void ReadCapacity(Reply& r);
  void ReadSubChannel(Reply& r);
  void Seek10(Reply& r);
  // Reading (SimRead.cpp).
  void Read10(Reply& r);
  void Read12(Reply& r);
  void ReadCd(Reply& r);
  void ReadUserBlocks(Reply& r, int64_t address, int64_t count);
  // Writing (SimWrite.cpp).
  void Write10(Reply& r);
  void Write12(Reply& r);
  void WriteBlocks(Reply& r, int64_t address, int64_t count);
  void ReserveTrack(Reply& r);
  void SendCueSheet(Reply& r);
  void SendOpc(Reply& r);
  void SynchronizeCache(Reply& r);
  void CloseTrackSession(Reply& r);
  void Blank(Reply& r);
  void FormatUnit(Reply& r);
  bool CloseOpenTrack(Reply& r);
  bool CloseSession(Reply& r, bool finalize);
  bool FinishSao(Reply& r);
  bool StoreBlock(Reply& r, int32_t address, const uint8_t* data, int bytes, SimTrack* track);
  // Blocks from an address on; a write fault at one of them fails there. stored: the blocks kept.
  bool StoreBlocks(Reply& r, int32_t address, int64_t count, const uint8_t* data, int bytes, SimTrack* track,
                   int32_t* stored);
  void TakeRawSubchannel(int32_t address, const uint8_t* sub);
  void TakeLeadInBlock(const uint8_t* data, int bytes);

  // A long operation of so many blocks at the write speed (with the pace on).
  void TakeTime(int64_t blocks);
  bool RealTime() const { return pace_ > 0; }
  double Rate() const;  // bytes a second the unit writes at the set speed, the pace applied

  // Streaming (SimUnit.cpp): a write's bytes enter the buffer; the buffer drains to now; a flush
  // empties it.
  void Stream(uint32_t bytes);
  void Drain(bool flushing = false);
  void EndStream();
  // Waits as the drive works, the unit's lock let go meanwhile (other commands are answered).
  void WaitUnlocked(double seconds);

  // Write parameters page (05h) fields.
  int WriteType() const { return page05_[2] & 0x0F; }
  bool TestWrite() const { return page05_[2] & 0x10; }
  int MultiSession() const { return page05_[3] >> 6; }
  int TrackModeBits() const { return page05_[3] & 0x0F; }
  int DataBlockType() const { return page05_[4] & 0x0F; }
  // Bytes a block of the page's data block type carries; 0 for a type we do not take.
  int BlockBytesForType(int type) const;

  static Handler HandlerFor(uint8_t opcode);
  bool LoadLocked(const std::string& discPath, std::string& error);
  // The tray closes after an eject: the next disc goes in (see SetNextDiscs).
  void TakeNextDisc();
  // A write under way (a test write's next address, a cue sheet, lead-in data) is forgotten: a new medium
  // went in or the tray opened.
  void ForgetWriteInProgress();

  // Before the unit's lock is taken (SetAnswerDelay).
  void DelayAnswer();

  std::mutex delayMutex_;
  std::condition_variable delayChanged_;
  std::chrono::milliseconds delay_{0};
  int delayedCommands_ = 0;
  unsigned delayGeneration_ = 0;

  std::atomic<int> waitingForRoom_{0};
  std::mutex mutex_;
  std::unique_lock<std::mutex>* held_ = nullptr;  // the running command's hold on mutex_
  DiscFile file_;
  std::string nextDiscs_;
  std::string firstDisc_;  // the disc file loaded first: template copies go beside it
  bool ejected_ = false;   // the tray was opened by an eject since the disc went in
  bool mediumPresent_ = false;
  Tray tray_ = Tray::kClosed;
  bool unitAttention_ = false;
  bool becomingReady_ = false;
  bool preventRemoval_ = false;
  bool mediaEvent_ = false;
  uint8_t lastSense_[18] = {};
  std::vector<uint8_t> page05_;
  uint16_t readSpeed_ = 0xFFFF, writeSpeed_ = 0xFFFF;
  uint32_t bufferLevel_ = 0;
  double pace_ = 0;           // time factor of writes, 0: taken at once
  double operationPace_ = 0;  // time factor of blanking, closing and formatting, 0: done at once
  // A long operation: the time the handler gave it (seconds) and when the unit is ready again.
  double operationSeconds_ = 0;
  std::chrono::steady_clock::time_point busyStart_{}, busyUntil_{};
  bool streaming_ = false;
  bool filled_ = false;  // the buffer was full once since streaming began
  bool ruined_ = false;  // the buffer ran empty with under-run protection off: writes fail until the stream ends
  double level_ = 0;  // bytes in the buffer (real time)
  std::chrono::steady_clock::time_point drained_;
  StreamStats stats_;
  std::deque<Fault> faults_;
  // Test writing: how far a dummy write has come (-1: none in progress).
  int32_t dummyNext_ = -1;
  // Test writing a session at once: the cue sheet was accepted, the disc stays as it was.
  bool dummySao_ = false;
  // Session at once: the layout from the cue sheet until the session is written.
  std::vector<uint8_t> cueSheet_;
  int32_t saoNext_ = INT32_MIN;
  int32_t saoStart_ = 0;  // the session's first writable address, where its first track begins
  // Lead-in R-W data collected from a raw or session-at-once write.
  std::vector<uint8_t> leadInRw_;
  // Where the head is: the last block read or sought (READ SUB-CHANNEL's current position).
  int32_t head_ = 0;
  // Raw writing: the track the Q subchannel names at present.
  int rawTrack_ = 0;
  int rawIndex_ = 0;
};

}  // namespace simrec
