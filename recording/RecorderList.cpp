// The recorder list over the engine, the chosen recorders of the settings and the recorders' names.
#include "RecorderList.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "AppSettings.h"
#include "DiscCommands.h"
#include "LateRecorders.h"
#include "RecorderListWait.h"
#include "ScsiBus.h"
#include "sessmgr.h"

namespace {

// read tells a list that was taken and came out empty from one never taken: both have a null head,
// but only the first keeps RefreshRecorderList(FALSE) from asking the drives again.
struct RecorderList {
  _q9recengdevice* head = nullptr;
  int count = 0;
  bool read = false;
};

// The one list in use, built at the first call. Nothing here locks it, so taking, forgetting and
// searching belong on one thread; ReadRecorderListing leaves it alone and can therefore run on a
// worker.
RecorderList& List() {
  static RecorderList list;
  return list;
}

// Whether the settings choose a recorder and one of the chosen is in the list in use.
bool ChosenRecorderListed(const CAppSettings& settings) {
  for (int i = 0; i < settings.m_recorderCount && i < int(settings.m_recorderIds.size()); ++i)
    if (settings.m_recorderIds[size_t(i)] != kNoRecorderId && FindRecorder(settings.m_recorderIds[size_t(i)]))
      return true;
  return settings.m_recorderCount <= 0 || settings.m_recorderIds.empty() ||
         settings.m_recorderIds.front() == kNoRecorderId;  // none chosen: nothing to keep
}

}  // namespace

// Clears read as well, so the next RefreshRecorderList(FALSE) asks the drives again. The choice in
// the settings stays as it is.
void ForgetRecorderList() {
  List() = RecorderList{};
  ForgetFirstRecorderAnswer();
}

RecorderListing ReadRecorderListing() {
  sessmgr::RescanDrives();  // the drives as they are now, with their letters
  Q9RE_SuppressRecorderWizard(1);
  RecorderListing listing;
  listing.head = Q9RE_GetAvailRecorder(&listing.count);
  // Head and count must agree, since TakeRecorderListing stores both as they come.
  if (!listing.head) listing.count = 0;
  // The records are new and no window holds them yet: their letters are set here.
  for (_q9recengdevice* d = listing.head; d; d = d->nextAvailable) {
    if (d->kind != 0) continue;
    std::string letter = GetDriveLetterFromSCSIId(d->host, d->target, d->lun);
    d->driveLetter = letter.empty() ? 0 : letter[0];
  }
  return listing;
}

bool RecorderListRead() { return List().read; }

namespace {
std::function<bool()>& ListWait() {
  static std::function<bool()> wait;
  return wait;
}
}  // namespace

void SetRecorderListWait(std::function<bool()> wait) { ListWait() = std::move(wait); }
bool AwaitRecorderList() { return !ListWait() || ListWait()(); }

BOOL RefreshRecorderList(BOOL force) {
  if (!force && List().read) return TRUE;
  return TakeRecorderListing(ReadRecorderListing());
}

BOOL TakeRecorderListing(const RecorderListing& listing) {
  // The new list is stored before the choice is checked, because ChosenRecorderListed and
  // FindRecorder search List() and would otherwise look through the previous records.
  RecorderList& list = List();
  list.count = listing.count;
  list.head = listing.head;
  list.read = true;
  CAppSettings& settings = GetAppSettings();
  // A drive still answering may be the chosen recorder: the choice stays until it answered.
  if (receng::RecordersAnswering() && !ChosenRecorderListed(settings)) return list.head && list.count != 0;
  if (!list.head || list.count == 0) {
    Q9RE_GetLastErr();
    settings.m_recorderCount = 0;
    // One kNoRecorderId entry remains beside the count of 0, so the id list is not left empty.
    settings.m_recorderIds.assign(1, kNoRecorderId);
    settings.m_recorderDrives.clear();
    return FALSE;
  }
  // Only recorders of the first staying recorder's model stay chosen, in their old order.
  const std::vector<DWORD> old(settings.m_recorderIds.begin(),
                               settings.m_recorderIds.begin() +
                                   std::min<size_t>(settings.m_recorderIds.size(), size_t(std::max(settings.m_recorderCount, 0))));
  // Built apart from the settings and then assigned whole. With A1, B1, A2 chosen, where A2
  // follows A1 in the same-model chain and B1 is another model, A1 becomes first, B1 is not found
  // in the chain and drops out, and the result is A1, A2.
  std::vector<DWORD> chosen;
  const _q9recengdevice* first = nullptr;
  for (DWORD id : old) {
    const _q9recengdevice* device = FindRecorder(id);
    if (!device) continue;
    if (!first) {
      first = device;
      chosen.push_back(id);
      continue;
    }
    for (const _q9recengdevice* same = first->nextSameModel; same; same = same->nextSameModel)
      if (same == device) {
        chosen.push_back(id);
        break;
      }
  }
  // No old choice is listed any more, or none was made: the list's first recorder is taken, so a
  // non-empty list ends with at least one chosen.
  if (chosen.empty()) chosen.push_back(PackedRecorderId(*list.head));
  settings.m_recorderIds = chosen;
  settings.m_recorderCount = int(chosen.size());
  // Recorders without a letter add nothing, so this string can be shorter than m_recorderIds and
  // its positions need not match.
  settings.m_recorderDrives.clear();
  for (DWORD id : chosen)
    if (const _q9recengdevice* d = FindRecorder(id); d && d->driveLetter) settings.m_recorderDrives += d->driveLetter;
  return list.count != 0;
}

_q9recengdevice* GetRecorderList() { return List().head; }

// The record belongs to the engine and goes with its next listing, so keep the packed id rather
// than this pointer across a refresh.
_q9recengdevice* FindRecorder(DWORD packedId) {
  for (_q9recengdevice* d = List().head; d; d = d->nextAvailable)
    if (PackedRecorderId(*d) == packedId) return d;
  return nullptr;
}

int IsRecorderChosen(const _q9recengdevice* device) {
  if (!device) return 0;
  const CAppSettings& settings = GetAppSettings();
  for (int i = 0; i < settings.m_recorderCount && i < int(settings.m_recorderIds.size()); ++i)
    if (settings.m_recorderIds[size_t(i)] == PackedRecorderId(*device)) return 1;
  return 0;
}

int SelectCurrentRecorder() {
  const CAppSettings& settings = GetAppSettings();
  if (settings.m_recorderCount <= 0 || settings.m_recorderIds.empty()) return 0;
  return Q9RE_SelectRecorder(settings.m_recorderIds.front()) != nullptr;
}

_q9recengdevice* DeselectRecorder() { return Q9RE_SelectRecorder(DWORD(-1)); }
_q9recengdevice* GetSelectedRecorder() { return Q9RE_SelectedRecorder(); }

// A requirement of -1 accepts any next writable block; otherwise it must match exactly. For a disc
// with nextWritable 11400 and leadOut 330000, asking for -1 or 11400 gives 330000, and asking for
// 0 gives -1.
LONG GetRecorderDiscCapacity(DWORD recorderId, LONG requiredNextWritable) {
  _DISC_EX* disc = nullptr;
  DWORD error = 0;
  if (Q9RE_GetRecorderDiscInfo(recorderId, &disc, &error) == 0 && disc && disc->nextWritable != -1 &&
      (requiredNextWritable == -1 || requiredNextWritable == disc->nextWritable))
    return disc->leadOut;
  return -1;
}

LONG GetDiscCapacity(LONG requiredNextWritable) {
  if (!List().head) return -1;
  // Remembers whether the selection was made here: a caller's own selection must survive this
  // query, and one made here must not remain after it.
  bool selectedHere = false;
  if (!Q9RE_SelectedRecorder()) {
    if (!SelectCurrentRecorder()) return -1;
    selectedHere = true;
  }
  _DISC_EX* disc = nullptr;
  DWORD error = 0;
  LONG capacity = -1;
  if (Q9RE_GetDiscInfo(1, &disc, &error) == 0 && disc && disc->nextWritable != -1 &&
      (requiredNextWritable == -1 || requiredNextWritable == disc->nextWritable))
    capacity = disc->leadOut;
  if (selectedHere) DeselectRecorder();
  return capacity;
}

std::string DriveNameOf(BYTE host, BYTE target, BYTE lun, char letter) {
  // A real drive goes by its device node; simulated ones (disc files) keep their emulated letters.
  if (std::string node = aspi::DevicePathOf(host, target, lun); node.rfind("/dev/", 0) == 0) return node;
  char text[32];
  if (letter) snprintf(text, sizeof text, "%c:", std::toupper(static_cast<unsigned char>(letter)));
  else snprintf(text, sizeof text, "[%u:%u:%u]", host, target, lun);
  return text;
}

std::string GetRecorderDriveName(const _q9recengdevice* device) {
  if (!device) return {};
  return DriveNameOf(device->host, device->target, device->lun, device->driveLetter);
}

std::string DefaultRecorderDriveName() {
  const CAppSettings& settings = GetAppSettings();
  if (settings.m_recorderCount <= 0 || settings.m_recorderIds.empty()) return {};
  for (const _q9recengdevice* d = GetRecorderList(); d; d = d->nextAvailable)
    if (PackedRecorderId(*d) == settings.m_recorderIds.front()) return GetRecorderDriveName(d);
  return {};
}

// Mode 1 adds the drives of the same-model recorders that follow the device, mode 2 only the
// chosen ones among them, other modes none. With two chosen, mode 2 can give "2 x NAME (D:, E:)".
// The number counts all chosen recorders, which TakeRecorderListing narrows to one model when it
// settles the choice.
int FormatRecorderName(CString& out, const _q9recengdevice* device, int mode) {
  if (!device) return 0;
  const int count = GetAppSettings().m_recorderCount;
  out.clear();
  if (mode == 2 && count > 1) out = std::to_string(count) + " x " + device->name;
  else out = device->name;
  out += " (" + GetRecorderDriveName(device);
  if (mode == 1 || mode == 2)
    for (const _q9recengdevice* same = device->nextSameModel; same; same = same->nextSameModel)
      if (mode == 1 || IsRecorderChosen(same)) out += ", " + GetRecorderDriveName(same);
  out += ")";
  return 1;
}
