#include "EmulatorControl.h"

#include <strings.h>

#include <cstdarg>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "AppMessages.h"
#include "AskAtOnce.h"
#include "DriveWorker.h"
#include "GuiBridge.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SystemInfo.h"
#include "aspi.h"

namespace {

constexpr int kNotSearched = -1;
constexpr int kAbsent = -2;
constexpr int kSearching = -3;  // a thread searches the bus now
constexpr BYTE kMountOpcode = 0xF0;
constexpr size_t kPathField = 1024;
constexpr size_t kBlockSize = 8 + kPathField;
// The tag the driver expects at the head of a mount request.
constexpr char kRequestTag[4] = {'T', 'S', 'E', 'M'};

constexpr UINT IDS_EMULATOR_IMAGE_LOADED = 211;
constexpr UINT IDS_EMULATOR_ERROR = 212;
constexpr UINT IDS_EMULATOR_NOT_LOADED = 393;

std::mutex g_searchMutex;  // guards g_host and g_target
std::condition_variable g_searchEnded;
int g_host = kNotSearched;
int g_target = -1;
DWORD g_status = 0;
int g_lateHost = -1, g_lateTarget = -1;  // the emulator answering while its search was ending

// The targets' answers to the search, asked of every target at once. The emulator answering after its
// search went on without it is taken then: the later questions find it.
aspi::AskAtOnce<bool>& SearchAnswers() {
  static auto* board = new aspi::AskAtOnce<bool>([](const aspi::DriveKey& key, const bool& emulator) {
    if (!emulator) return;
    std::lock_guard<std::mutex> lock(g_searchMutex);
    if (g_host == kSearching) {  // the search is ending: it takes this answer
      g_lateHost = key.adapter;
      g_lateTarget = key.target;
      return;
    }
    if (g_host != kAbsent) return;  // found, or searched anew meanwhile
    g_host = key.adapter;
    g_target = key.target;
    g_searchEnded.notify_all();
  });
  return *board;  // lives with the program: a drive's answer may come while it ends
}

bool StartsWithNoCase(const BYTE* field, size_t fieldLength, const char* text) {
  const size_t n = std::strlen(text);
  return n <= fieldLength && strncasecmp(reinterpret_cast<const char*>(field), text, n) == 0;
}

}  // namespace

bool IsEmulatorInquiry(const BYTE* data, size_t length) {
  if (!data || length < 32) return false;
  const bool vendor = StartsWithNoCase(data + 8, 8, "MOLVANT") || StartsWithNoCase(data + 8, 8, "VARNU");
  return vendor && StartsWithNoCase(data + 16, length - 16, "CD-ROM EMULATOR");
}

void ForgetEmulatorSearch() {
  std::lock_guard<std::mutex> lock(g_searchMutex);
  g_host = kNotSearched;
  g_target = -1;
  g_status = 0;
  g_searchEnded.notify_all();
}

bool AwaitEmulatorSearchAnswered(std::chrono::milliseconds limit) { return SearchAnswers().AwaitQuiet(limit); }

bool EmulatorSearched() {
  std::lock_guard<std::mutex> lock(g_searchMutex);
  return g_host != kNotSearched && g_host != kSearching;
}

BOOL FindEmulator() {
  {
    std::unique_lock<std::mutex> lock(g_searchMutex);
    if (g_host == kSearching) {
      if (IsWindowThread()) return FALSE;  // not known yet: the window does not wait for the drives
      g_searchEnded.wait(lock, [] { return g_host != kSearching; });  // a worker takes the search's answer
    }
    if (g_host != kNotSearched) return g_host != kAbsent;
    if (IsWindowThread()) {
      // The window never waits for the buses or the drives: the search runs aside, and is answered later.
      static DriveWorker* aside = new DriveWorker;  // lives with the program; a search under way ends by itself
      aside->Post([] { FindEmulator(); });
      return FALSE;
    }
    g_host = kSearching;
    g_lateHost = g_lateTarget = -1;
  }
  // Every target of every adapter is asked at once: a drive slow to answer delays only itself.
  const std::vector<std::shared_ptr<aspi::ScsiBus>> buses = aspi::Buses();
  std::vector<aspi::DriveKey> keys;
  for (HOST_ADAPTER* adapter = HvlAdapters(); adapter; adapter = adapter->next) {
    const aspi::ScsiBus* bus = size_t(adapter->number) < buses.size() ? buses[adapter->number].get() : nullptr;
    for (BYTE target = 0; target < 16; ++target) {
      if (bus && !bus->HasTarget(target, 0)) continue;
      aspi::DriveKey key{adapter->number, target, 0, {}};
      if (bus) key.owner = buses[adapter->number];
      keys.push_back(std::move(key));
    }
  }
  const std::vector<std::optional<bool>> answers = SearchAnswers().Ask(keys, [](const aspi::DriveKey& key) {
    BYTE answer[44] = {};
    const DWORD code = HvlInquiry(0, 0, key.adapter, key.target, 0, answer, sizeof answer);
    return ResultAcceptable(code) && IsEmulatorInquiry(answer, sizeof answer);
  });
  int host = kAbsent, found = -1;
  for (size_t i = 0; i < keys.size(); ++i)
    if (answers[i].value_or(false)) {
      host = keys[i].adapter;
      found = keys[i].target;
      break;
    }
  std::lock_guard<std::mutex> lock(g_searchMutex);
  if (g_host != kSearching) return g_host >= 0;  // forgotten meanwhile (tests)
  if (host == kAbsent && g_lateHost >= 0) {
    host = g_lateHost;
    found = g_lateTarget;
  }
  g_host = host;
  g_target = found;
  g_searchEnded.notify_all();
  return host != kAbsent;
}

int GetEmulatorHostAdapter() {
  if (!FindEmulator()) return -1;
  std::lock_guard<std::mutex> lock(g_searchMutex);
  return g_host;
}
int GetEmulatorTarget() {
  if (!FindEmulator()) return -1;
  std::lock_guard<std::mutex> lock(g_searchMutex);
  return g_target;
}
DWORD GetEmulatorStatus() { return g_status; }

BOOL SendEmulatorRequest(const char* imagePath, int operation) {
  if (!FindEmulator() || !imagePath || std::strlen(imagePath) >= kPathField) return FALSE;
  std::vector<BYTE> block(kBlockSize, 0);
  std::memcpy(block.data(), kRequestTag, sizeof kRequestTag);
  const DWORD op = DWORD(operation);
  for (int i = 0; i < 4; ++i) block[size_t(4 + i)] = BYTE(op >> (8 * i));
  std::memcpy(block.data() + 8, imagePath, std::strlen(imagePath));
  static const BYTE cdb[] = {10, kMountOpcode, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  BYTE sense[64] = {};
  SCSI_REQUEST request{};
  InitScsiRequest(&request, cdb, BYTE(GetEmulatorHostAdapter()), BYTE(GetEmulatorTarget()), 0, SCSI_DIR_OUT, sense, sizeof sense, block.data(),
                  DWORD(block.size()));
  g_status = HvlSendCommand(0, 0, &request);
  if (ScsiResultOk(g_status)) return TRUE;
  // Once more: a unit attention the first time counts as answered on the second.
  g_status = HvlSendCommand(0, 0, &request);
  return ResultAcceptable(g_status) ? TRUE : FALSE;
}

std::string GetEmulatorDriveLetter() {
  if (!FindEmulator()) return std::string();
  return GetDriveLetterFromSCSIId(BYTE(GetEmulatorHostAdapter()), BYTE(GetEmulatorTarget()), 0);
}

BOOL EjectEmulatorMedium() {
  if (!FindEmulator()) return FALSE;
  const BYTE host = BYTE(GetEmulatorHostAdapter()), target = BYTE(GetEmulatorTarget());
  BYTE sense[64] = {};
  SCSI_REQUEST request{};
  static const BYTE allow[] = {6, 0x1E, 0, 0, 0, 0, 0};
  InitScsiRequest(&request, allow, host, target, 0, 0, sense, sizeof sense, nullptr, 0);
  HvlSendCommand(0, 0, &request);
  static const BYTE eject[] = {6, 0x1B, 0, 0, 0, 0x02, 0};
  InitScsiRequest(&request, eject, host, target, 0, 0, sense, sizeof sense, nullptr, 0);
  return ResultAcceptable(HvlSendCommand(0, 0, &request)) ? TRUE : FALSE;
}

// The emulator's medium is ejected first; a failed eject does not stop the mount request.
BOOL PreviewInEmulator(const char* imagePath) {
  EjectEmulatorMedium();
  return SendEmulatorRequest(imagePath, EMULATOR_PREVIEW);
}
BOOL LoadImageInEmulator(const char* imagePath) {
  EjectEmulatorMedium();
  return SendEmulatorRequest(imagePath, EMULATOR_DISC_IMAGE);
}

BOOL LoadDiscImageIntoEmulator(const CString& imagePath) {
  if (!FindEmulator()) {
    AppMessageBoxId(IDS_EMULATOR_NOT_LOADED, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (LoadImageInEmulator(imagePath.c_str())) {
    AppMessageBoxId(IDS_EMULATOR_IMAGE_LOADED, MB_OK | MB_ICONINFORMATION);
    return TRUE;
  }
  char text[256];
  std::snprintf(text, sizeof text, LoadResString(IDS_EMULATOR_ERROR).c_str(), unsigned(GetEmulatorStatus()));
  AppMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}
