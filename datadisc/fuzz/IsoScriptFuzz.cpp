// libFuzzer target: any bytes as a project file read by a data-disc job as File Open has it read its
// "[ISO9660]" section (the ISO project script), then laid out and saved into a new project file. The
// sources the seeds name are this target's own copy, made once (FuzzSources.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "CCDJobFSys.h"
#include "FuzzScratch.h"
#include "FuzzSources.h"
#include "MessageService.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "TempFiles.h"
#include "lumvol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string scratch = FuzzScratch();  // settings, and the load's error logs
  static ScriptedMessageService* messages = [] {
    MakeFuzzSources();
    SetResourceLanguage("en");
    AppSettingKeys();
    CAppSettings& s = GetAppSettings();
    s.m_isoNames = 2;
    s.m_generateJoliet = TRUE;
    s.m_externalEditor = "";  // nobody reads the error log here
    auto* service = new ScriptedMessageService;  // every box answers its default button
    SetMessageService(service);
    return service;
  }();
  messages->Clear();
  const std::string in = scratch + "/in.CPJ", out = scratch + "/out.CPJ";
  if (!WriteFuzzFile(in, WithFuzzSources(data, size)) ||
      !WriteFuzzFile(out, "[Tessaro Project]\r\n"))
    return 0;
  auto* job = new CCDJobFSys();
  job->Create("Data");
  job->Init(nullptr, nullptr, FindProjectType("ISO9660"), JOBMODE_OPEN);
  job->New();
  if (job->Load(in.c_str(), 0)) {
    job->ComputeLayout();
    job->Save(out.c_str());
  }
  job->Discard();
  delete job;
  IsoFmtReset();
  SweepTempFiles();  // the load's error log, as the program's exit sweep removes it
  return 0;
}
