// libFuzzer target: any bytes as a ".q9d" file taken by the disc image job as a project takes it: loaded,
// its track records made (disc-at-once and track-at-once), the build prepared and every record's first
// blocks delivered, the lead-in cycled, then discarded.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "CDJobFullImage.h"
#include "ImageFileFormat.h"
#include "MessageService.h"
#include "ResStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/input.q9d";
  static ScriptedMessageService* messages = [] {
    SetResourceLanguage("en");
    auto* service = new ScriptedMessageService;  // every box answers its default button
    SetMessageService(service);
    return service;
  }();
  messages->Clear();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  CCDJobFullImage job;
  if (!job.Load(path.c_str(), 0)) return 0;
  job.GetProjectType();
  const int count = job.GetTracks(nullptr, 1);
  if (count <= 0 || count > 100) return 0;
  std::vector<ZEB_TRACKINFO> records(size_t(count) + 1);
  for (DWORD request : {DWORD(0x2), DWORD(0)}) {
    for (auto& r : records) {
      InitTrackRecord(&r);
      r.dwRequest = request;
    }
    job.GetTracks(records.data(), 1);
  }
  if (job.PrepareBuild(0) != 0) return 0;
  std::vector<uint8_t> buffer;
  for (int r = 0; r < count; ++r) {
    ZEB_TRACKINFO ask = records[size_t(r)];
    if (ask.dwLength > 1000) ask.dwLength = 1000;
    buffer.assign(size_t(q9d::SectorSize(ask.wDataMode, ask.bSubMode)) * 4, 0);
    if (buffer.empty() || !job.PrepareWrite(&ask)) continue;
    if (job.FillBuffer(DWORD(r), nullptr, DWORD(buffer.size())) == 0) continue;
    for (int i = 0; i < 3; ++i) job.FillBuffer(DWORD(r), buffer.data(), DWORD(buffer.size()));
  }
  job.Discard();
  return 0;
}
