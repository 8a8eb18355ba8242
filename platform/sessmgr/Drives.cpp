// Optical drives of the SCSI buses with their letters and mount points.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "ScsiBus.h"
#include "aspi.h"
#include "sessmgr.h"

namespace sessmgr {

namespace {

// How long a rescan waits for the drives' answers before it lists what answered: a drive slower than that
// is listed when its answer comes, so it delays only itself.
constexpr auto kAnswerWait = std::chrono::seconds(2);
constexpr DWORD kInquiryTimeoutMs = 600000;

enum class Answer { kUnknown, kOptical, kOther };

// One target of one bus as the scans asked it. A target keeps its last answer while it is asked again, and
// is never asked twice at once.
struct Target {
  std::weak_ptr<aspi::ScsiBus> bus;
  const aspi::ScsiBus* busKey = nullptr;  // which bus (compared together with bus, which must still live)
  BYTE adapter = 0, target = 0;
  Answer answer = Answer::kUnknown;
  bool asking = false;
  bool noteWhenAnswered = false;  // its rescan went on without it: its answer is a change of the drives
  std::string device;
  std::string mountPoint;
};

struct State {
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<Target> targets;  // the targets of the buses of the last rescan, in address order
  std::vector<Drive> drives;
  bool scanned = false;
};

// Never destroyed: a drive's answer may come while the program ends.
State& S() {
  static State* state = new State;
  return *state;
}

// A mountinfo field with its octal escapes (\040 for a blank) decoded.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3 && octal; ++k) {
        char c = field[i + k];
        octal = c >= '0' && c <= '7';
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += char(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// A standard INQUIRY on the bus the scan found the target on: peripheral type 5 is an optical drive.
bool IsOptical(aspi::ScsiBus& bus, BYTE target) {
  BYTE data[36] = {};
  const BYTE cdb[6] = {0x12, 0, 0, 0, sizeof data, 0};
  const aspi::ExecOutcome out = bus.Execute(target, 0, aspi::Direction::kIn, cdb, sizeof cdb, data, sizeof data,
                                            kInquiryTimeoutMs);
  return !out.timedOut && out.srbStatus == SS_COMP && (data[0] & 0x1F) == 5;
}

// The drive list from the targets' answers (state locked). Letters go in address order to the drives and
// to the targets whose first answer is still to come, so a drive that answers late takes the letter it
// would have had and the letters of the others stay. True when the list changed.
bool Publish(State& s) {
  std::vector<Drive> drives;
  char letter = 'D';
  for (const Target& t : s.targets) {
    if (t.answer == Answer::kOther) continue;
    const char own = letter <= 'Z' ? letter++ : 0;
    if (t.answer != Answer::kOptical) continue;
    Drive d;
    d.letter = own;
    d.host = t.adapter;
    d.target = t.target;
    d.device = t.device;
    d.mountPoint = t.mountPoint;
    drives.push_back(std::move(d));
  }
  const bool changed = drives.size() != s.drives.size() ||
                       !std::equal(drives.begin(), drives.end(), s.drives.begin(), [](const Drive& a, const Drive& b) {
                         return a.letter == b.letter && a.host == b.host && a.target == b.target && a.lun == b.lun &&
                                a.device == b.device && a.mountPoint == b.mountPoint;
                       });
  s.drives = std::move(drives);
  s.scanned = true;
  return changed;
}

Target* FindTarget(State& s, const aspi::ScsiBus* bus, BYTE target) {
  for (Target& t : s.targets)
    if (t.busKey == bus && t.target == target && !t.bus.expired()) return &t;
  return nullptr;
}

// Asks one target on a thread of its own; the answer goes into the list when it comes.
void Ask(std::shared_ptr<aspi::ScsiBus> bus, BYTE target) {
  auto answer = [bus = std::move(bus), target] {
    const bool optical = IsOptical(*bus, target);
    const std::string device = optical ? bus->DevicePath(target, 0) : std::string();
    const std::string mountPoint = optical ? MountPointOf(device) : std::string();
    State& s = S();
    bool note = false;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      Target* t = FindTarget(s, bus.get(), target);
      if (!t) return;  // the buses were replaced meanwhile
      t->asking = false;
      t->answer = optical ? Answer::kOptical : Answer::kOther;
      t->device = device;
      t->mountPoint = mountPoint;
      note = Publish(s) && t->noteWhenAnswered;
      t->noteWhenAnswered = false;
      s.answered.notify_all();
    }
    if (note) aspi::NoteMediumChange();  // the windows that list drives look again
  };
  try {
    std::thread(answer).detach();
  } catch (const std::system_error&) {
    answer();  // no thread to be had: asked here
  }
}

}  // namespace

std::string MountPointOf(const std::string& device, const std::string& mountinfo) {
  std::ifstream in(mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mountpoint options [optional…] - type source superoptions
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point, word;
    fields >> id >> parent >> numbers >> root >> point;
    while (fields >> word && word != "-") {
    }
    std::string type, source;
    fields >> type >> source;
    if (Unescape(source) == device) return Unescape(point);
  }
  return {};
}

void RescanDrives() {
  const std::vector<std::shared_ptr<aspi::ScsiBus>> buses = aspi::Buses();
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  // Every drive is asked at once; a target still asking from before is not asked twice.
  std::vector<Target> targets;
  std::vector<std::pair<std::shared_ptr<aspi::ScsiBus>, BYTE>> ask;
  for (size_t a = 0; a < buses.size() && a < 256; ++a)
    for (BYTE target = 0; target < 16; ++target) {
      if (!buses[a]->HasTarget(target, 0)) continue;
      Target t;
      if (const Target* known = FindTarget(s, buses[a].get(), target)) t = *known;
      t.bus = buses[a];
      t.busKey = buses[a].get();
      t.adapter = BYTE(a);
      t.target = target;
      if (t.answer == Answer::kOptical) t.mountPoint = MountPointOf(t.device);
      if (!t.asking) {
        t.asking = true;
        ask.emplace_back(buses[a], target);
      }
      targets.push_back(std::move(t));
    }
  s.targets = std::move(targets);
  Publish(s);
  lock.unlock();
  for (auto& [bus, target] : ask) Ask(bus, target);
  lock.lock();
  const auto asking = [&s] {
    return std::any_of(s.targets.begin(), s.targets.end(), [](const Target& t) { return t.asking; });
  };
  s.answered.wait_for(lock, kAnswerWait, [&] { return !asking(); });
  for (Target& t : s.targets)
    if (t.asking) t.noteWhenAnswered = true;
}

std::vector<Drive> Drives() {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.scanned) return s.drives;
  }
  RescanDrives();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.drives;
}

namespace {

// The letter of a drive, also of one whose first answer is still to come (the letter it takes then).
int LetterOf(BYTE host, BYTE target, BYTE lun) {
  if (lun != 0) return -1;
  Drives();
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  char letter = 'D';
  for (const Target& t : s.targets) {
    if (t.answer == Answer::kOther) continue;
    const char own = letter <= 'Z' ? letter++ : 0;
    if (t.adapter == host && t.target == target) return own ? own : -1;
  }
  return -1;
}

}  // namespace

}  // namespace sessmgr

using namespace sessmgr;

extern "C" LONG SessMgrGetSCSIIdForDriveLetter(char letter, BYTE* host, BYTE* target, BYTE* lun) {
  for (const Drive& d : Drives())
    if (d.letter && d.letter == letter) {
      if (host) *host = d.host;
      if (target) *target = d.target;
      if (lun) *lun = d.lun;
      return 1;
    }
  return 0;
}

extern "C" int SessMgrGetDriveLetterFromSCSIId(BYTE host, BYTE target, BYTE lun) { return LetterOf(host, target, lun); }

extern "C" LONG SessMgrGetDeviceInfo() { return -1; }
extern "C" LONG SessMgrGetDeviceCnt() { return LONG(Drives().size()); }
