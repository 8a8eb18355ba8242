// The plain transport: its own adapter list and completion event, synchronous sending with one
// attempt, no history of its own; failures are evaluated (and logged) by the HVL transport.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "HvlState.h"
#include "registry.h"

namespace aspi {
namespace {

struct PlainState {
  bool loaded = false;
  bool available = false;
  HOST_ADAPTER* adapters = nullptr;
  AspiEvent event;
};

PlainState& Plain() {
  static PlainState* state = new PlainState;  // never destroyed: the opening's worker may run at the end
  return *state;
}

}  // namespace

}  // namespace aspi

HOST_ADAPTER* PlainAdapters() {
  aspi::AwaitOpening();
  return aspi::Plain().adapters;
}

using namespace aspi;

extern "C" DWORD AspiLoadLibrary() {
  PlainState& p = Plain();
  if (!p.loaded) {
    p.loaded = true;
    // The library the settings name; only the standard manager exists here.
    registry::Value value;
    std::string name;
    if (registry::ReadValue(HKEY_LOCAL_MACHINE, "Software\\Varnu\\Tessaro\\General", "WNASPI", value)) {
      name.assign(value.data.begin(), value.data.end());
      name.resize(strnlen(name.c_str(), name.size()));
    }
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    p.available = name.empty() || upper == "WNASPI32.DLL";
  }
  if (!p.available) return 0xE300;
  return GetASPI32SupportInfo();
}

extern "C" DWORD AspiOpen(HOST_ADAPTER** head) {
  PlainState& p = Plain();
  FreeAdapters(p.adapters);
  if (head) *head = nullptr;
  DWORD info = AspiLoadLibrary();
  const int count = int(info & 0xFF);
  if (count == 0 || ((info >> 8) & 0xFF) != SS_COMP) return 0x0A010000;
  p.adapters = InquireAdapters(count, 0);
  if (head) *head = p.adapters;
  return 0;
}

extern "C" DWORD AspiSendCommand(DWORD, DWORD, SCSI_REQUEST* request) {
  PlainState& p = Plain();
  if (!request) return 0x0A010000;
  AwaitOpening();
  if (!p.available || GetASPI32SupportInfo() == 0xE300) return request->result = 0x0A010000;
  for (int busy = 0;; ++busy) {
    SRB_ExecSCSICmd srb;
    BuildExecSrb(request, &p.event, srb);
    const DWORD result = SendAndWait(request, srb, p.event, false);
    request->result = result;
    if (result != 0x0A080800 || busy >= kMaxBusyResends) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return request->result;
}

extern "C" DWORD AspiClose() {
  FreeAdapters(Plain().adapters);
  return 0;
}

extern "C" DWORD AspiInquiry(DWORD context1, DWORD context2, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* buffer,
                             DWORD length) {
  BYTE sense[64];
  SCSI_REQUEST request{};
  BuildInquiryRequest(request, hostAdapter, target, lun, buffer, length, sense, sizeof sense);
  return AspiSendCommand(context1, context2, &request);
}

bool OpenScsiTransports(std::string* warningDetail) {
  HOST_ADAPTER* head = nullptr;
  DWORD result = HvlOpenSession(&head);
  if (result >= kScsiSuccessLimit) result = HvlOpenSession(&head);
  // A machine without any adapter (no optical drive, no simulated recorder) is usual here and not warned of.
  const bool noAdapters = (GetASPI32SupportInfo() & 0xFF) == 0;
  bool warn = !noAdapters && (!ResultAcceptable(result) || !head);
  if (warn && warningDetail) {
    char text[kHvlErrorTextMax] = "";  // stays empty for a code without a text
    HvlErrorText(0, result, text);
    *warningDetail = text;
  }
  HOST_ADAPTER* plain = nullptr;
  AspiOpen(&plain);
  return warn;
}

namespace {
// What the opening at start found wrong; never destroyed, as the transports' state.
struct OpenWarning {
  std::mutex mutex;
  bool warn = false;
  std::string detail;
};
OpenWarning& Warning() {
  static OpenWarning* warning = new OpenWarning;
  return *warning;
}
}  // namespace

void BeginOpenScsiTransports() {
  aspi::BeginOpeningAside([] {
    std::string detail;
    const bool warn = OpenScsiTransports(&detail);
    std::lock_guard<std::mutex> lock(Warning().mutex);
    Warning().warn = warn;
    Warning().detail = detail;
  });
}

bool TakeScsiOpenWarning(std::string* detail) {
  std::lock_guard<std::mutex> lock(Warning().mutex);
  if (detail) *detail = Warning().detail;
  return std::exchange(Warning().warn, false);
}

void CloseScsiTransports(std::function<void()> then) {
  const auto close = [then = std::move(then)] {
    HvlCloseSession();
    AspiClose();
    if (then) then();
  };
  // A scan held up by a drive node slow to open does not hold the program's end: its worker closes the
  // transports itself once the opening ended.
  if (aspi::LetOpeningGo(close)) return;
  aspi::EndOpeningAside();
  close();
}
