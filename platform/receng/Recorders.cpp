// The recorders the SCSI layer finds and the selected one.
#include <strings.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AskAtOnce.h"
#include "LateRecorders.h"
#include "EngineState.h"
#include "MmcDriver.h"
#include "ScsiBus.h"

namespace receng {
EngineState& Engine() {
  static EngineState state;
  return state;
}

RecorderBusy::RecorderBusy(EngineState& e, DWORD id, bool changesMedium) : e_(e), id_(id), changesMedium_(changesMedium) {
  std::lock_guard<std::mutex> lock(e_.mutex);
  ++e_.caps[id_].busy;
}

RecorderBusy::~RecorderBusy() {
  std::lock_guard<std::mutex> lock(e_.mutex);
  RecorderCaps& caps = e_.caps[id_];
  --caps.busy;
  if (changesMedium_) caps.valid = false;
}
}  // namespace receng

using receng::Engine;

namespace {
// The CD-ROM emulator presents images and records nothing: it is never a recorder.
bool IsEmulatorDevice(const BYTE* inquiry) {
  const bool vendor = strncasecmp(reinterpret_cast<const char*>(inquiry + 8), "MOLVANT", 7) == 0 ||
                      strncasecmp(reinterpret_cast<const char*>(inquiry + 8), "VARNU", 5) == 0;
  return vendor && strncasecmp(reinterpret_cast<const char*>(inquiry + 16), "CD-ROM EMULATOR", 15) == 0;
}

// The INQUIRY answers of the targets, asked of every target at once (empty: it did not answer as a drive).
// A drive that answers after its listing went on is in the next listing.
std::atomic<unsigned>& LateAnswers() {
  static auto* count = new std::atomic<unsigned>(0);
  return *count;
}

aspi::AskAtOnce<std::vector<BYTE>>& Inquiries() {
  static auto* board = new aspi::AskAtOnce<std::vector<BYTE>>([](const aspi::DriveKey&, const std::vector<BYTE>&) {
    ++LateAnswers();
    aspi::NoteMediumChange();  // the windows' device watch looks again
  });
  return *board;  // lives with the program: a drive's answer may come while it ends
}
}  // namespace

extern "C" {

DWORD Q9RE_SuppressRecorderWizard(DWORD) { return 0; }

_q9recengdevice* Q9RE_GetAvailRecorder(int* count) {
  // The drives are asked without the engine's lock: what the windows ask of the engine meanwhile is answered.
  std::vector<std::unique_ptr<_q9recengdevice>> devices;
  const std::vector<std::shared_ptr<aspi::ScsiBus>> buses = aspi::Buses();
  std::vector<aspi::DriveKey> keys;
  for (size_t a = 0; a < buses.size() && a < 256; ++a)
    for (BYTE target = 0; target < 16; ++target)
      if (buses[a]->HasTarget(target, 0)) keys.push_back({BYTE(a), target, 0, buses[a]});
  const std::vector<std::optional<std::vector<BYTE>>> answers =
      Inquiries().Ask(keys, [](const aspi::DriveKey& key) {
        _q9recengdevice d;
        std::memset(&d, 0, sizeof d);
        d.host = key.adapter;
        d.target = key.target;
        std::vector<BYTE> inquiry(36);
        if (receng::MmcDriver(d).Run({0x12, 0, 0, 0, 36, 0}, receng::Dir::kIn, inquiry.data(), 36) != 0)
          inquiry.clear();
        return inquiry;
      });
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!answers[i] || answers[i]->size() < 36) continue;  // not answered (yet), or not as a drive
    const BYTE* inquiry = answers[i]->data();
    if ((inquiry[0] & 0x1F) != 5 || IsEmulatorDevice(inquiry)) continue;
    auto d = std::make_unique<_q9recengdevice>();
    std::memset(d.get(), 0, sizeof *d);
    d->host = keys[i].adapter;
    d->target = keys[i].target;
    std::string name(reinterpret_cast<const char*>(inquiry + 8), 8);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string product(reinterpret_cast<const char*>(inquiry + 16), 16);
    while (!product.empty() && product.back() == ' ') product.pop_back();
    name += " " + product;
    std::strncpy(d->name, name.c_str(), sizeof d->name - 1);
    devices.push_back(std::move(d));
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    if (i + 1 < devices.size()) devices[i]->nextAvailable = devices[i + 1].get();
    for (size_t k = i + 1; k < devices.size(); ++k)
      if (std::strcmp(devices[k]->name, devices[i]->name) == 0) {
        devices[i]->nextSameModel = devices[k].get();
        break;
      }
  }
  auto& e = Engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.selected = nullptr;
  // The records of the last listing stay: a window may hold one until it takes the new list.
  for (auto& old : e.devices) e.retired.push_back(std::move(old));
  e.devices = std::move(devices);
  for (auto& entry : e.caps) entry.second.valid = false;  // another unit may answer at an address now
  if (count) *count = int(e.devices.size());
  e.lastError = e.devices.empty() ? RE_NO_RECORDER : 0;
  return e.devices.empty() ? nullptr : e.devices.front().get();
}

DWORD Q9RE_GetLastErr() {
  auto& e = Engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  return e.lastError;
}

_q9recengdevice* Q9RE_SelectRecorder(DWORD id) {
  auto& e = Engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.selected = FindRecorder(e, id);
  return e.selected;
}

DWORD Q9RE_SelectZarivIdeorder(const DWORD* ids, int* count) {
  auto& e = Engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.selected = nullptr;
  int found = 0;
  for (int i = 0; ids && count && i < *count; ++i)
    for (auto& d : e.devices)
      if (PackedRecorderId(*d) == ids[i]) {
        if (!e.selected) e.selected = d.get();
        ++found;
      }
  if (count) *count = found;
  return e.lastError = found ? 0 : RE_NO_RECORDER;
}

_q9recengdevice* Q9RE_SelectedRecorder() {
  auto& e = Engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  return e.selected;
}

}  // extern "C"

bool receng::AwaitRecordersAnswered(std::chrono::milliseconds limit) { return Inquiries().AwaitQuiet(limit); }
bool receng::RecordersAnswering() { return Inquiries().Asking(); }
unsigned receng::LateRecorderAnswers() { return LateAnswers().load(); }
