// The session manager: reservation of the chosen recorders, drive letters of addresses, the CD drive
// list of the diagnostic report, and the AutoPlay state saved at start-up and restored at exit.
#include <chrono>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "AppMessages.h"
#include "AppSettings.h"
#include "AutoPlay.h"
#include "DesktopAutomount.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "RecorderTextIds.h"
#include "ResStrings.h"
#include "TextFormat.h"
#include "sessmgr.h"

namespace {

using ReserveFn = LONG (*)(DWORD, char*);
using ReserveExFn = LONG (*)(BYTE*);
using ReleaseFn = LONG (*)(DWORD);
using AutoRunFn = DWORD (*)();
using LetterFn = int (*)(BYTE, BYTE, BYTE);
using AddressFn = LONG (*)(char, BYTE*, BYTE*, BYTE*);

struct SessionManager {
  std::string name;
  DWORD savedAutoPlay = 0;
  bool initialised = false;
  AutoRunFn disable = nullptr, enable = nullptr;
  ReserveFn reserve = nullptr;
  ReleaseFn release = nullptr;
  AddressFn address = nullptr;
  LetterFn letter = nullptr;
  void* deviceInfo = nullptr;
  ReserveExFn reserveEx = nullptr;
  bool reserved = false;
  bool all = false;
};

SessionManager& Manager() {
  static SessionManager manager;
  return manager;
}

std::function<void*(const std::string&)>& Resolver() {
  static std::function<void*(const std::string&)> resolver;
  return resolver;
}

void* Resolve(const std::string& name) { return Resolver() ? Resolver()(name) : sessmgr::ResolveEntry(name); }

// The session-manager address: LUN, target and host adapter, from low to high.
DWORD ManagerAddress(DWORD packedId) { return (packedId & 0xFF) << 16 | (packedId & 0xFF00) | ((packedId >> 16) & 0xFF); }

std::function<void(bool)>& RecordingHook() {
  static std::function<void(bool)> hook;
  return hook;
}

std::mutex g_warningMutex;
std::vector<MessageRequest> g_warnings;

}  // namespace

void SetRecordingHoldHook(std::function<void(bool recording)> hook) { RecordingHook() = std::move(hook); }

void SetSessionManagerResolver(std::function<void*(const std::string&)> resolver) { Resolver() = std::move(resolver); }

void QueueStartupWarning(const CString& text, const CString& caption, UINT type) {
  std::lock_guard<std::mutex> lock(g_warningMutex);
  g_warnings.push_back({text, caption, type});
}

void ShowQueuedStartupWarnings() {
  std::vector<MessageRequest> warnings;
  {
    std::lock_guard<std::mutex> lock(g_warningMutex);
    warnings.swap(g_warnings);
  }
  for (MessageRequest& w : warnings) {
    if (w.caption.empty()) w.caption = GetAppName();
    GetMessageService().Show(w);
  }
}

void InitSessionManager() {
  SessionManager& m = Manager();
  m = SessionManager{};
  m.savedAutoPlay = SetAutoPlay(0x0F);
  m.name = sessmgr::LibraryName();
  m.disable = reinterpret_cast<AutoRunFn>(Resolve("_DXL4VSDDisableAutoRunPlay@0"));
  m.enable = reinterpret_cast<AutoRunFn>(Resolve("_DXL4VSDEnableAutoRunPlay@0"));
  m.reserve = reinterpret_cast<ReserveFn>(Resolve("_DXL4VSDReserveDevice@8"));
  m.release = reinterpret_cast<ReleaseFn>(Resolve("_DXL4VSDReleaseDevice@4"));
  m.address = reinterpret_cast<AddressFn>(Resolve("SessMgrGetSCSIIdForDriveLetter"));
  m.letter = reinterpret_cast<LetterFn>(Resolve("SessMgrGetDriveLetterFromSCSIId"));
  m.deviceInfo = Resolve("SessMgrGetDeviceInfo");
  m.reserveEx = reinterpret_cast<ReserveExFn>(Resolve("_DXL4VSDReserveDeviceEx@4"));
  Resolve("SessMgrGetDeviceCnt");
  Resolve("_DXL4VSDQueryReserveEx@4");
  if (!m.disable || !m.enable || !m.reserve || !m.release || !m.address || !m.letter || !m.deviceInfo)
    QueueStartupWarning(LoadResString(kIdsSessionManagerMissing), "", MB_OK | MB_ICONEXCLAMATION);
  if (m.disable && m.enable) m.disable();
  m.initialised = true;
}

void ExitSessionManager() {
  SessionManager& m = Manager();
  if (!m.initialised) return;
  ReleaseRecorders();
  if (m.disable && m.enable) m.enable();
  SetAutoPlay(m.savedAutoPlay);
  m = SessionManager{};
}

BOOL ReserveRecorders(BOOL all) {
  SessionManager& m = Manager();
  if (!m.reserve || !m.release) return TRUE;
  // Reserved before for the first recorder only: the others are reserved now.
  if (m.reserved && (m.all || !all)) return TRUE;
  m.all = all;
  m.reserved = true;
  const CAppSettings& settings = GetAppSettings();
  const std::string owner = GetAppName() + " 5,0,4,850";
  const int count = all ? settings.m_recorderCount : std::min(settings.m_recorderCount, 1);
  std::vector<DWORD> done;
  for (int i = 0; i < count && i < int(settings.m_recorderIds.size()); ++i) {
    const DWORD id = settings.m_recorderIds[size_t(i)];
    if (id >> 24) continue;
    const DWORD address = ManagerAddress(id);
    const auto firstFailure = std::chrono::steady_clock::now();
    for (;;) {
      std::string holder;
      bool conflict = false, reserved = false;
      if (m.reserveEx) {
        for (;;) {
          BYTE record[100] = {};
          std::memcpy(record, &address, 4);
          const DWORD pid = DWORD(getpid());
          std::memcpy(record + 4, &pid, 4);
          std::strncpy(reinterpret_cast<char*>(record + 8), owner.c_str(), 79);
          record[88] = 2;
          if (m.reserveEx(record) == 0) {
            DWORD holderPid = 0;
            std::memcpy(&holderPid, record, 4);
            reserved = holderPid == 0 || holderPid == pid;
            conflict = !reserved;
            if (conflict) holder.assign(reinterpret_cast<char*>(record + 8), strnlen(reinterpret_cast<char*>(record + 8), 80));
            break;
          }
          if (record[88] == 2 || std::chrono::steady_clock::now() - firstFailure > std::chrono::seconds(5)) break;
        }
      }
      if (!reserved && !conflict) {
        char buffer[80] = {};
        std::strncpy(buffer, owner.c_str(), sizeof buffer - 1);
        LONG result = m.reserve(address, buffer);
        reserved = result == 0 || result == -1;
        if (!reserved) holder.assign(buffer, strnlen(buffer, sizeof buffer));
      }
      if (reserved) {
        done.push_back(address);
        break;
      }
      const _q9recengdevice* device = FindRecorder(id);
      std::string drive = device ? GetRecorderDriveName(device) : std::string();
      MessageRequest prompt{FormatPercentS(LoadResString(kIdsRecorderInUse), {drive, holder}), GetAppName(),
                            MB_RETRYCANCEL | MB_ICONEXCLAMATION};
      if (GetMessageService().Show(prompt) == IDRETRY) continue;
      for (DWORD a : done) m.release(a);
      m.reserved = false;
      return FALSE;
    }
  }
  if (m.reserved && RecordingHook()) RecordingHook()(true);
  return m.reserved;
}

int ReleaseRecorders() {
  SessionManager& m = Manager();
  if (!m.reserved || !m.initialised) return 0;
  int handled = 0;
  if (m.release) {
    const CAppSettings& settings = GetAppSettings();
    const int count = m.all ? settings.m_recorderCount : std::min(settings.m_recorderCount, 1);
    for (int i = 0; i < count && i < int(settings.m_recorderIds.size()); ++i, ++handled)
      m.release(ManagerAddress(settings.m_recorderIds[size_t(i)]));
  }
  m.reserved = false;
  if (RecordingHook()) RecordingHook()(false);
  return handled;
}

std::string GetDriveLetterFromSCSIId(BYTE host, BYTE target, BYTE lun) {
  LetterFn letter = Manager().letter ? Manager().letter : reinterpret_cast<LetterFn>(Resolve("SessMgrGetDriveLetterFromSCSIId"));
  int c = letter ? letter(host, target, lun) : 0;
  if (c <= 0) return {};
  return std::string(1, char(std::toupper(c)));
}

LONG GetSCSIIdForDriveLetter(char letter, LONG* host, LONG* target, LONG* lun) {
  AddressFn address = Manager().address;
  if (!address) return 0;
  bool isDrive = false;
  for (const sessmgr::Drive& d : sessmgr::Drives()) isDrive = isDrive || d.letter == std::toupper(letter);
  if (!isDrive) return 0;
  BYTE h = 0xFF, t = 0xFF, l = 0xFF;
  LONG result = address(char(std::toupper(letter)), &h, &t, &l);
  if (host) *host = LONG(int8_t(h));
  if (target) *target = LONG(int8_t(t));
  if (lun) *lun = LONG(int8_t(l));
  return result;
}

std::string ListCdDrives() {
  std::string text = "\nCD-ROM drives:\n";
  bool any = false;
  for (const sessmgr::Drive& d : sessmgr::Drives()) {
    if (!d.letter) continue;
    LONG h = -1, t = -1, l = -1;
    GetSCSIIdForDriveLetter(d.letter, &h, &t, &l);
    char line[64];
    snprintf(line, sizeof line, "Drive %c: (%d:%d:%d)\n", d.letter, int(h), int(t), int(l));
    text += line;
    any = true;
  }
  if (!any) text += "None\n";
  return text;
}

const char* GetSessionManagerDllName() { return Manager().name.c_str(); }
