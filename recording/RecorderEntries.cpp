/*
 * Groups the engine's recorder list into same-model chains. A device's place in its chain is
 * worked out on each call by scanning the list for the entry whose nextSameModel link leads to it,
 * so nothing is cached here and the returned pointers are the engine's own list entries.
 */
#include "RecorderEntries.h"

#include <algorithm>

#include "RecorderList.h"
#include "ScsiBus.h"
#include "recassign.h"

namespace {

// The recorder whose same-model link points at the device, or null.
const _q9recengdevice* Predecessor(const _q9recengdevice* device) {
  for (const _q9recengdevice* d = GetRecorderList(); d; d = d->nextAvailable)
    if (d->nextSameModel == device) return d;
  return nullptr;
}

}  // namespace

DWORD RecorderEntryFlags(const _q9recengdevice* device) {
  if (!device) return 0;
  DWORD flags = 0;
  const _q9recengdevice* before = Predecessor(device);
  if (before || device->nextSameModel) flags |= REC_ENTRY_SEVERAL;
  // With A linked to B and B to C, all three get REC_ENTRY_SEVERAL, but A alone gets this flag: it
  // has a successor and no predecessor.
  if (!before && device->nextSameModel) flags |= REC_ENTRY_CHAIN_FIRST;
  const std::vector<std::string> assigned = Q9RE_AssignedSimulatedRecorders();
  const std::string path = aspi::DevicePathOf(device->host, device->target, device->lun);
  if (!path.empty() && std::find(assigned.begin(), assigned.end(), path) != assigned.end()) flags |= REC_ENTRY_ASSIGNED;
  return flags;
}

std::vector<_q9recengdevice*> OfferedRecorders() {
  std::vector<_q9recengdevice*> offered;
  for (_q9recengdevice* d = GetRecorderList(); d; d = d->nextAvailable) {
    const DWORD flags = RecorderEntryFlags(d);
    if (!(flags & REC_ENTRY_SEVERAL) || (flags & REC_ENTRY_CHAIN_FIRST)) offered.push_back(d);
  }
  return offered;
}

std::vector<_q9recengdevice*> SameModelChain(const _q9recengdevice* device) {
  const _q9recengdevice* first = device;
  // The limit of 256 here and in the loop below ends the walk even if the links form a ring.
  for (int guard = 0; guard < 256; ++guard) {
    const _q9recengdevice* before = Predecessor(first);
    if (!before) break;
    first = before;
  }
  std::vector<_q9recengdevice*> chain;
  for (_q9recengdevice* d = const_cast<_q9recengdevice*>(first); d && chain.size() < 256; d = d->nextSameModel)
    chain.push_back(d);
  return chain;
}
