// Q9RE_ExecuteJob: runs the job tree on the chosen recorders. Each disc record is written once per copy
// (a simulation pass first with test mode 1 or 2), its sessions track at once, at once from a cue sheet
// (with CD-Text in the lead-in) or, on DVD media, in their sequential or overwriting modes. Several
// recorders take the same data, read once from the host. A device error asks the host what to do and
// the chosen action is carried out.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineState.h"
#include "JobWriter.h"
#include "recjob.h"

extern "C" DWORD Q9RE_ExecuteJob(RECJOB_HEADER* header) {
  if (!header || header->size != sizeof *header || !header->error) return RE_PARAMETER;
  auto& e = receng::Engine();
  // The job works on copies of the device records: a new recorder list (read by another thread, or by
  // the host in a callback) replaces the listed ones while the job runs.
  std::vector<_q9recengdevice> copies;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    std::vector<DWORD> ids;
    if (header->recorderCount > 1 && header->recorderIds)
      ids.assign(header->recorderIds, header->recorderIds + std::min<DWORD>(header->recorderCount, 8));
    else
      ids.push_back(header->recorderId);
    for (DWORD id : ids)
      for (auto& d : e.devices)
        if (PackedRecorderId(*d) == id) {
          copies.push_back(*d);
          copies.back().nextAvailable = copies.back().nextSameModel = nullptr;
        }
    if (copies.size() != ids.size()) copies.clear();
  }
  std::vector<_q9recengdevice*> devices;
  for (_q9recengdevice& d : copies) devices.push_back(&d);
  header->recorder = devices.empty() ? nullptr : devices.front();
  std::memset(reinterpret_cast<BYTE*>(header->error) + sizeof(DWORD), 0, sizeof(RECJOB_ERROR) - sizeof(DWORD));
  header->error->speedRecord = header;
  DWORD code = 0;
  if (devices.empty()) code = header->error->code = RE_NO_RECORDER;
  else if (!receng::JobSupported(*header)) code = header->error->code = RE_UNSUPPORTED;
  else {
    std::vector<std::unique_ptr<receng::RecorderBusy>> busy;
    for (const _q9recengdevice* d : devices) busy.push_back(std::make_unique<receng::RecorderBusy>(e, PackedRecorderId(*d)));
    code = receng::JobWriter(*header, devices).Run();
  }
  std::lock_guard<std::mutex> lock(e.mutex);
  // Afterwards the header names the listed record, as every device record the engine hands out.
  header->recorder = copies.empty() ? nullptr : receng::FindRecorder(e, PackedRecorderId(copies.front()));
  e.lastError = code;
  return code;
}
