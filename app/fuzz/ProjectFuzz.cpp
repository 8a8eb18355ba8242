// libFuzzer target: any bytes as a project file (".CPJ") opened by File Open with the program's own job
// types (data disc, disc image, track image), every message answered as OK would, its track table built,
// then saved again. The sources the seeds name are this target's own copy (FuzzSources.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "FuzzScratch.h"
#include "FuzzSources.h"
#include "MessageService.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TempFiles.h"
#include "TessaroDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string scratch = FuzzScratch();
  static ScriptedMessageService* messages = [] {
    SetResourceLanguage("en");
    GetAppState().startingUp = false;
    AppSettingKeys();  // the key table outlives the settings object
    GetAppSettings().m_externalEditor = "";
    MakeFuzzSources();  // what the seeds' jobs name
    RegisterFSysJobMaker();
    RegisterRecordingJobs();
    auto* service = new ScriptedMessageService;  // every box answers its default button
    SetMessageService(service);
    return service;
  }();
  messages->Clear();
  const std::string in = scratch + "/in.CPJ", out = scratch + "/out.CPJ";
  if (!WriteFuzzFile(in, WithFuzzSources(data, size))) return 0;
  CTessaroDoc doc;
  if (doc.FileOpen(in.c_str())) {
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);
    doc.OnSaveDocument(out.c_str());
  }
  doc.DeleteContents();
  SweepTempFiles();  // error logs, as the program's exit sweep removes them
  return 0;
}
