/*
 * Simulates an optical disc recorder that answers SCSI commands from a disc file, with faults and
 * delays that can be set from outside. Execute takes each command through the answer delay,
 * injected faults, a pending unit attention and the busy period before a handler from the opcode
 * table sees it. Handlers report through Fail and Put, and may set operationSeconds_ to make the
 * unit busy afterwards. State is guarded by mutex_, except for the answer delay, which has its own
 * lock. Loading a disc or closing the tray changes that same state and raises the unit attention
 * that the next command meets.
 */
#include "SimRecorder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "SimReply.h"

namespace simrec {

// The names are padded with spaces to the fixed INQUIRY widths of 8, 16 and 4 characters; the
// extra array element holds the terminating zero.
const char SimRecorder::kVendor[9] = "VARNU   ";
const char SimRecorder::kProduct[17] = "SIMULATED MMC   ";
const char SimRecorder::kRevision[5] = "1.00";

namespace {

bool IsWriteOpcode(uint8_t op) { return op == 0x2A || op == 0xAA; }

// Commands that report no unit attention (they serve to find out about it).
bool PassesUnitAttention(uint8_t op) { return op == 0x12 || op == 0x03 || op == 0x46 || op == 0x4A; }

// Commands a unit answers while it works through a long operation.
bool AnsweredWhileBusy(uint8_t op) { return PassesUnitAttention(op) || op == 0xBD; }

// The immediate bit of a long operation: it returns before the work is done.
bool Immediate(const uint8_t* cdb) {
  switch (cdb[0]) {
    case 0xA1: return cdb[1] & 0x10;  // BLANK
    case 0x5B: return cdb[1] & 0x01;  // CLOSE TRACK/SESSION
    case 0x35: return cdb[1] & 0x02;  // SYNCHRONIZE CACHE
    default: return false;
  }
}

// The disc files the recorders of the process hold or held: a folder's discs go in once each.
class DiscRegistry {
 public:
  // Marks a disc as used even if it already was, for discs that are loaded by name.
  void Take(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.insert(path);
  }
  // Tests and claims under one lock, so two recorders closing their trays together cannot both get
  // the same disc. The answer is false if the path was already in the set.
  bool TakeIfFree(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_.insert(path).second;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> taken_;
};

// One registry serves the whole process. It is made on first use, which the language keeps to a
// single thread.
DiscRegistry& TakenDiscs() {
  static DiscRegistry registry;
  return registry;
}

}  // namespace

// Puts in the disc that follows after an eject; the caller must hold mutex_. If nextDiscs_ is a
// folder, it loads the first disc by name that nobody has taken. If it is a file, it makes a blank
// disc of the same medium and capacity. When nothing suits, the old disc stays.
void SimRecorder::TakeNextDisc() {
  std::string error;
  struct stat st {};
  if (nextDiscs_.empty() || stat(nextDiscs_.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(nextDiscs_.c_str())) {
      while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      closedir(dir);
    }
    // readdir gives names in no fixed order; sorting makes the sequence of discs repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = nextDiscs_ + "/" + name;
      DiscFile probe;
      // Opening comes before claiming, so a file that is no disc is not marked as taken.
      if (!probe.Open(path, error, true) || !TakenDiscs().TakeIfFree(path)) continue;
      if (LoadLocked(path, error)) return;
    }
    return;
  }
  DiscFile model;
  if (!model.Open(nextDiscs_, error, true)) return;
  const SimDisc blank = MakeBlankDisc(model.Disc().medium, model.Disc().capacity);
  // New discs are named after the first one loaded: disc.img is followed by disc.img.2, then .3,
  // up to .999.
  for (int n = 2; n < 1000; ++n) {
    const std::string path = firstDisc_ + "." + std::to_string(n);
    struct stat there {};
    // lstat also sees a link whose target is gone, so such a name counts as used and is not
    // written through.
    if (lstat(path.c_str(), &there) == 0 || !TakenDiscs().TakeIfFree(path)) continue;
    if (DiscFile::Create(path, blank, error)) LoadLocked(path, error);
    return;
  }
}

// The table is built once, on the first call. Opcodes without an entry stay null, and Execute
// answers them as unknown commands.
SimRecorder::Handler SimRecorder::HandlerFor(uint8_t opcode) {
  static const std::array<Handler, 256> table = [] {
    std::array<Handler, 256> t{};
    t[0x00] = &SimRecorder::TestUnitReady;
    t[0x03] = &SimRecorder::RequestSense;
    t[0x04] = &SimRecorder::FormatUnit;
    t[0x12] = &SimRecorder::Inquiry;
    t[0x1B] = &SimRecorder::StartStopUnit;
    t[0x1E] = &SimRecorder::PreventAllow;
    t[0x23] = &SimRecorder::ReadFormatCapacities;
    t[0x25] = &SimRecorder::ReadCapacity;
    t[0x28] = &SimRecorder::Read10;
    t[0x2A] = &SimRecorder::Write10;
    t[0x2B] = &SimRecorder::Seek10;
    t[0x35] = &SimRecorder::SynchronizeCache;
    t[0x42] = &SimRecorder::ReadSubChannel;
    t[0x43] = &SimRecorder::ReadToc;
    t[0x46] = &SimRecorder::GetConfiguration;
    t[0x4A] = &SimRecorder::EventStatus;
    t[0x51] = &SimRecorder::ReadDiscInformation;
    t[0x52] = &SimRecorder::ReadTrackInformation;
    t[0x53] = &SimRecorder::ReserveTrack;
    t[0x54] = &SimRecorder::SendOpc;
    t[0x55] = &SimRecorder::ModeSelect10;
    t[0x5A] = &SimRecorder::ModeSense10;
    t[0x5B] = &SimRecorder::CloseTrackSession;
    t[0x5C] = &SimRecorder::ReadBufferCapacity;
    t[0x5D] = &SimRecorder::SendCueSheet;
    t[0xA1] = &SimRecorder::Blank;
    t[0xA8] = &SimRecorder::Read12;
    t[0xAA] = &SimRecorder::Write12;
    t[0xAC] = &SimRecorder::GetPerformance;
    t[0xAD] = &SimRecorder::ReadDvdStructure;
    t[0xB6] = &SimRecorder::SetStreaming;
    t[0xBB] = &SimRecorder::SetCdSpeed;
    t[0xBD] = &SimRecorder::MechanismStatus;
    t[0xBE] = &SimRecorder::ReadCd;
    return t;
  }();
  return table[opcode];
}

// Reads a comma-separated list of faults, each a name with an optional hexadecimal opcode after a
// colon and a count after a star. Empty text is valid and gives no faults. On false, faults still
// holds the items read before the bad one.
bool ParseFaults(const std::string& text, std::vector<Fault>& faults) {
  faults.clear();
  size_t pos = 0;
  // A position equal to the size is let through, so a trailing comma yields an empty item, which
  // is refused.
  while (pos <= text.size() && !text.empty()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    Fault fault;
    // Suffixes are cut off from the right: "busy:2a*3" first gives up the count 3, then opcode
    // 0x2A, and leaves "busy" to be compared.
    size_t star = item.find('*');
    if (star != std::string::npos) {
      fault.times = std::atoi(item.c_str() + star + 1);
      if (fault.times <= 0) return false;
      item.resize(star);
    }
    size_t colon = item.find(':');
    if (colon != std::string::npos) {
      unsigned op = 0;
      if (sscanf(item.c_str() + colon + 1, "%x", &op) != 1 || op > 0xFF) return false;
      fault.opcode = uint8_t(op);
      item.resize(colon);
    }
    if (item.rfind("writeerror@", 0) == 0) {
      fault.kind = FaultKind::kWriteError;
      char* end = nullptr;
      long block = std::strtol(item.c_str() + 11, &end, 10);
      if (!end || *end || block < 0) return false;
      fault.block = int32_t(block);
    } else if (item == "busy") fault.kind = FaultKind::kBusy;
    else if (item == "timeout") fault.kind = FaultKind::kTimeout;
    else if (item == "nomedium") fault.kind = FaultKind::kNoMedium;
    else if (item == "unitattention") fault.kind = FaultKind::kUnitAttention;
    else if (item == "underrun") fault.kind = FaultKind::kBufferUnderrun;
    else if (item == "longwrite") fault.kind = FaultKind::kLongWrite;
    else if (item == "inprogress") fault.kind = FaultKind::kInProgress;
    else if (item == "becomingready") fault.kind = FaultKind::kBecomingReady;
    else return false;
    faults.push_back(fault);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}

// Sets up the write parameters page that ModeSense10 reports and ModeSelect10 changes. The length
// byte 0x32 is 50, the 52 bytes less the two of code and length.
SimRecorder::SimRecorder() : page05_(52, 0) {
  page05_[0] = 0x05;
  page05_[1] = 0x32;
  page05_[2] = 0x01;   // track at once
  page05_[3] = 0x04;   // data track
  page05_[4] = 0x08;   // mode 1, 2048 bytes
  page05_[15] = 150;   // audio pause length
}

bool SimRecorder::Load(const std::string& discPath, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return LoadLocked(discPath, error);
}

// Only remembers the path; it is looked at when the tray closes after an eject.
void SimRecorder::SetNextDiscs(const std::string& folderOrTemplate) {
  std::lock_guard<std::mutex> lock(mutex_);
  nextDiscs_ = folderOrTemplate;
}

// Needs mutex_ held, which is why TakeNextDisc can call it while Load would deadlock. If the file
// does not open, it returns before touching the flags. firstDisc_ is set once and stays the base
// for the names of later blanks.
bool SimRecorder::LoadLocked(const std::string& discPath, std::string& error) {
  if (!file_.Open(discPath, error)) return false;
  if (firstDisc_.empty()) firstDisc_ = discPath;
  TakenDiscs().Take(discPath);
  ejected_ = false;
  mediumPresent_ = true;
  tray_ = Tray::kClosed;
  ForgetWriteInProgress();  // a new medium
  unitAttention_ = true;
  mediaEvent_ = true;
  return true;
}

// Drops cue sheet, write positions and raw track state, so that the next disc does not inherit a
// half-done write. Runs on loading and on opening the tray.
void SimRecorder::ForgetWriteInProgress() {
  dummyNext_ = -1;
  dummySao_ = false;
  cueSheet_.clear();
  saoNext_ = INT32_MIN;
  leadInRw_.clear();
  rawTrack_ = rawIndex_ = 0;
}

void SimRecorder::InjectFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

// Compares the old position with the new one, so tray_ is assigned only after the tests. ejected_
// is cleared only by loading a disc; closing a tray that was never opened since then does not
// change discs.
void SimRecorder::SetTray(Tray tray) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tray_ != tray && tray == Tray::kClosed && mediumPresent_) unitAttention_ = true;
  if (tray_ == Tray::kOpen && tray == Tray::kClosed && ejected_) TakeNextDisc();
  if (tray == Tray::kOpen) {
    ejected_ = true;
    ForgetWriteInProgress();
  }
  tray_ = tray;
  mediaEvent_ = true;
}

void SimRecorder::SetMediumPresent(bool present) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (present && !mediumPresent_) unitAttention_ = true;
  mediumPresent_ = present && file_.IsOpen();
  mediaEvent_ = true;
}

// Returns a copy made under the lock, so the caller can inspect it while commands go on.
SimDisc SimRecorder::Disc() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_.Disc();
}

// A negative count delays every command until the setting changes; a delay of zero or less
// switches it off. The new generation number releases commands that are already waiting.
void SimRecorder::SetAnswerDelay(std::chrono::milliseconds delay, int commands) {
  std::lock_guard<std::mutex> lock(delayMutex_);
  delay_ = delay;
  delayedCommands_ = delay.count() > 0 ? commands : 0;
  ++delayGeneration_;
  delayChanged_.notify_all();
}

// Runs before Execute takes mutex_, so the tray or disc can still be changed while an answer is
// held back.
void SimRecorder::DelayAnswer() {
  std::unique_lock<std::mutex> lock(delayMutex_);
  if (delayedCommands_ == 0 || delay_.count() <= 0) return;
  if (delayedCommands_ > 0) --delayedCommands_;
  const unsigned generation = delayGeneration_;
  // Waiting for a changed generation, not just a wake-up, keeps a spurious wake-up from cutting
  // the delay short.
  delayChanged_.wait_for(lock, delay_, [&] { return delayGeneration_ != generation; });
}

// The checks run in a fixed order, and the first that applies answers the command. An injected
// fault therefore leaves a pending unit attention for the next command.
ScsiOutcome SimRecorder::Execute(const uint8_t* cdb, int cdbLength, DataDir dir, uint8_t* data, uint32_t length) {
  DelayAnswer();
  std::unique_lock<std::mutex> lock(mutex_);
  held_ = &lock;
  // The hold is forgotten with the command (while it is still held: another command may own it by then).
  struct Forget {
    // Declared after the lock, so it is destroyed before the lock is released.
    SimRecorder& unit;
    std::unique_lock<std::mutex>& lock;
    ~Forget() {
      if (lock.owns_lock()) unit.held_ = nullptr;
    }
  } forget{*this, lock};
  // Handlers read the CDB by its operation's layout: a short CDB reads as zeros beyond its end.
  uint8_t command[16] = {};
  if (cdb && cdbLength > 0) std::memcpy(command, cdb, size_t(std::min(cdbLength, 16)));
  Reply r{command, cdbLength, dir, data, length, {}};
  if (cdbLength < 6 || !cdb) {
    Fail(r, 0x05, 0x20, 0x00);
    return r.out;
  }
  const uint8_t op = cdb[0];
  // The first fault that fits the opcode answers in place of the handler; 0xFF fits every opcode.
  // Write errors are passed over, as they belong to a block and not to a command.
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    Fault& fault = *it;
    if (fault.kind == FaultKind::kWriteError) continue;
    if (fault.opcode != 0xFF && fault.opcode != op) continue;
    if (fault.kind == FaultKind::kBufferUnderrun && !IsWriteOpcode(op)) continue;
    switch (fault.kind) {
      case FaultKind::kBusy: r.out.status = kStatusBusy; break;
      case FaultKind::kTimeout: r.out.timedOut = true; break;
      case FaultKind::kNoMedium: Fail(r, 0x02, 0x3A, 0x00); break;
      case FaultKind::kUnitAttention: Fail(r, 0x06, 0x28, 0x00); break;
      case FaultKind::kBufferUnderrun: Fail(r, 0x03, 0x0C, 0x09); break;
      case FaultKind::kLongWrite: Fail(r, 0x02, 0x04, 0x08); break;
      // With three polls left the progress is 65536 / 4 = 16384, then 21845, then 32768. The
      // divisor is at least 2, because 65536 itself would not fit in 16 bits.
      case FaultKind::kInProgress:
        // REQUEST SENSE answers with the sense as data: the fewer polls remain, the further it has come.
        if (op == 0x03) InProgressSense(r, uint16_t(65536 / (std::max(fault.times, 1) + 1)));
        else Fail(r, 0x02, 0x04, 0x07);
        break;
      case FaultKind::kBecomingReady: Fail(r, 0x02, 0x04, 0x01); break;
      case FaultKind::kWriteError: break;
    }
    // Erasing invalidates the iterator and the reference, so the function must return right after
    // it.
    if (--fault.times <= 0) faults_.erase(it);
    return r.out;
  }
  // Reported once, then cleared: the host's repeated command goes through. Commands that pass
  // leave it pending.
  if (unitAttention_ && !PassesUnitAttention(op)) {
    unitAttention_ = false;
    Fail(r, 0x06, 0x28, 0x00);
    return r.out;
  }
  if (const auto now = std::chrono::steady_clock::now(); now < busyUntil_) {
    if (op == 0x03) {  // the sense of the operation under way, with how far it has come
      // The share of time elapsed, with a tiny minimum divisor against division by zero. After 3
      // of 12 seconds it is 0.25, sent as 16383.
      const double done = std::chrono::duration<double>(now - busyStart_).count() /
                          std::max(1e-9, std::chrono::duration<double>(busyUntil_ - busyStart_).count());
      InProgressSense(r, uint16_t(std::clamp(done, 0.0, 1.0) * 65535));
      return r.out;
    }
    if (!AnsweredWhileBusy(op)) {
      Fail(r, 0x02, 0x04, 0x07);
      return r.out;
    }
  }
  Handler handler = HandlerFor(op);
  if (!handler) {
    Fail(r, 0x05, 0x20, 0x00);
    return r.out;
  }
  // REQUEST SENSE must still find the sense of the command before it; other commands start with it
  // cleared.
  if (op != 0x03) std::memset(lastSense_, 0, sizeof lastSense_);
  // Reset first, or the duration set by an earlier command would make this one busy too.
  operationSeconds_ = 0;
  (this->*handler)(r);
  if (operationSeconds_ > 0 && !r.Failed()) {
    // The work takes its time; the unit is not ready meanwhile. Without the immediate bit the command
    // returns when it is done, the unit's lock let go while it waits.
    busyStart_ = std::chrono::steady_clock::now();
    busyUntil_ = busyStart_ +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(operationSeconds_));
    // Copied while locked, since another command may set a new busyUntil_ during the sleep.
    const auto until = busyUntil_;
    if (!Immediate(command)) {
      held_ = nullptr;
      lock.unlock();
      std::this_thread::sleep_until(until);
    }
  }
  return r.out;
}

// Fills 18 bytes of fixed-format sense, where byte 7 counts the 10 bytes after it, and keeps a
// copy in lastSense_. It does not end the handler; callers have to return themselves.
void SimRecorder::Fail(Reply& r, uint8_t key, uint8_t asc, uint8_t ascq) {
  r.out.status = kStatusCheck;
  uint8_t* s = r.out.sense;
  std::memset(s, 0, 18);
  s[0] = 0x70;
  s[2] = key;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  std::memcpy(lastSense_, s, 18);
}

// Sends the sense as ordinary data and leaves the status alone, as REQUEST SENSE itself succeeds.
// A progress of 0x8000 means half done.
void SimRecorder::InProgressSense(Reply& r, uint16_t progress) {
  std::vector<uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = 0x02;
  sense[7] = 10;
  sense[12] = 0x04;
  sense[13] = 0x07;
  sense[15] = 0x80;  // the progress indication is valid
  PutBe16(&sense[16], progress);
  Put(r, sense, r.cdb[4]);
}

// On false the sense is already set, so callers just return. The additional codes tell an open
// tray (02) from a closed, empty one (01).
bool SimRecorder::NeedMedium(Reply& r) {
  if (becomingReady_) Fail(r, 0x02, 0x04, 0x01);
  else if (tray_ == Tray::kOpen) Fail(r, 0x02, 0x3A, 0x02);
  else if (!mediumPresent_) Fail(r, 0x02, 0x3A, 0x01);
  else return true;
  return false;
}

// Takes the host's parameter data whole. A zero length passes whatever the direction and gives an
// empty list.
bool SimRecorder::PullOut(Reply& r, std::vector<uint8_t>& params) {
  if (r.dir != DataDir::kOut && r.length) {
    Fail(r, 0x05, 0x24, 0x00);
    return false;
  }
  params.assign(r.data, r.data + r.length);
  r.out.transferred = r.length;
  return true;
}

// Sends the least of reply size, allocation and buffer length; cutting short is no error. The
// 56-byte reply with a CD's capabilities page and an allocation of 8 gives just the header.
void SimRecorder::Put(Reply& r, const std::vector<uint8_t>& bytes, uint32_t allocation) {
  uint32_t n = uint32_t(std::min<size_t>(bytes.size(), std::min(allocation, r.length)));
  if (n && r.data) std::memcpy(r.data, bytes.data(), n);
  r.out.transferred = n;
}

// Saves the disc's header; a failure becomes a write error for the host, so callers must stop on
// false.
bool SimRecorder::Persist(Reply& r) {
  if (file_.SaveHeader()) return true;
  Fail(r, 0x03, 0x0C, 0x00);
  return false;
}

// Gives the bytes per block for a data block type of mode page 0x05. Types 1 to 3 add subchannel
// to the 2352-byte sector: 16 bytes make 2368, 96 make 2448. Zero means unsupported, and
// ModeSelect10 refuses such a type.
int SimRecorder::BlockBytesForType(int type) const {
  switch (type) {
    case 0: return 2352;
    case 1: return 2368;
    case 2: case 3: return 2448;
    case 8: case 10: return 2048;
    case 9: return 2336;
    case 11: return 2056;
    case 12: return 2324;
    case 13: return 2332;
    default: return 0;
  }
}

}  // namespace simrec
