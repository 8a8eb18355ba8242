// Session import tool.
//   importbench [--append FOLDER] [--iso-names LEVEL] DISC OUT.TXT
// Imports the last data session of the simulated disc DISC (a disc file of simdrive) into a new data
// project through the program's own import (the recording engine reading the simulated recorder), and
// writes the imported tree to OUT.TXT, one line per entry: tree (ISO or JOLIET), path, size, start block,
// separated by tabs (folders end with "/" and have no size or block). With --append the folder's contents
// join the project and a new session is recorded after the imported one, track at once, the disc left
// open. --iso-names sets the ISO 9660 name level of the new entries (0 ISO level 1, 1 MS-DOS, 2 Windows NT,
// the default, 3 Macintosh, 4 Unix). Prompts get the answer OK gives and are printed; renamed names are
// printed. Exit code 0 done, 1 failed, 2 usage.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "FilePlace.h"
#include "FsEntry.h"
#include "MessageService.h"
#include "NameRules.h"
#include "OutputFile.h"
#include "PrintAnswered.h"
#include "PrintReportLog.h"
#include "ProjectTypes.h"
#include "RecorderJob.h"
#include "RecorderList.h"
#include "support/ScopedRunFolder.h"
#include "ScsiBus.h"
#include "SessionImportJob.h"
#include "SimRecorder.h"
#include "TessaroDoc.h"
#include "UnattendedAnswers.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: importbench [--append FOLDER] [--iso-names LEVEL] DISC OUT.TXT\n");
  return 2;
}

// Every entry of one tree, folders first in each folder, paths joined with "/".
void WriteTree(std::ostream& out, CFsDirEntry* root, bool joliet) {
  const char* tree = joliet ? "JOLIET" : "ISO";
  const DWORD skip = joliet ? FSE_NOJOLIET : FSE_NOISO;
  std::vector<std::pair<CFsDirEntry*, std::string>> todo{{root, ""}};
  while (!todo.empty()) {
    auto [folder, path] = todo.back();
    todo.pop_back();
    for (CFsDirEntry* d = folder->GetFirstSubdir(); d; d = d->GetNextSibling()) {
      if (d->TestFlags(skip)) continue;
      const std::string p = path + "/" + (joliet ? d->GetJolietName() : d->GetIsoName());
      out << tree << '\t' << p << "/\n";
      todo.push_back({d, p});
    }
    for (CFsFileEntry* f : folder->GetFiles()) {
      if (f->TestFlags(skip)) continue;
      std::string p = path + "/" + (joliet ? f->GetJolietName() : f->GetIsoName());
      const WORD version = joliet ? f->GetJolietVersion() : f->GetIsoVersion();
      if (version) p += ";" + std::to_string(version);
      const FileTreeEntry* node = joliet ? f->GetJolietNode() : f->GetIsoNode();
      out << tree << '\t' << p << '\t' << FteLength(node) << '\t' << node->start << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string append;
  int isoNames = NAMES_WINNT;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    const std::string a = argv[i];
    if (a == "--append" && i + 1 < argc) append = argv[++i];
    else if (a == "--iso-names" && i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '4' && !argv[i + 1][1])
      isoNames = argv[++i][0] - '0';
    else return Usage();
  }
  if (argc - i != 2) return Usage();
  const std::string disc = argv[i], outPath = argv[i + 1];
  const std::string work = fileplace::FolderOf(disc);
  static ScopedRunFolder config("importbench-config", work);
  if (!config.Use()) {
    std::fprintf(stderr, "importbench: cannot write beside %s\n", disc.c_str());
    return 1;
  }
  GetAppState().startingUp = false;
  AppSettingKeys();
  CAppSettings& settings = GetAppSettings();
  settings.m_isoNames = isoNames;
  settings.m_generateJoliet = TRUE;
  settings.m_finalizeMode = 1;  // the session is closed, the disc stays open for further ones
  settings.m_speed = -1;
  ScopedScriptedMessages messages;
  UnattendedAnswers answers;
  RegisterFSysJobMaker();

  auto recorder = std::make_shared<simrec::SimRecorder>();
  std::string error;
  if (!recorder->Load(disc, error)) {
    std::fprintf(stderr, "importbench: %s\n", error.c_str());
    return 1;
  }
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  settings.m_recorderIds = {0};
  settings.m_recorderCount = 1;
  if (!RefreshRecorderList(TRUE) || !GetRecorderList()) {
    std::fprintf(stderr, "importbench: the simulated recorder is not listed\n");
    return 1;
  }

  CTessaroDoc doc;
  auto* job = static_cast<CCDJobFSys*>(CreateJob(FindProjectType("ISO9660"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW));
  if (!job) {
    std::fprintf(stderr, "importbench: no data project\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  int joliet = 1;
  const BOOL imported = ImportSession(*job, nullptr, nullptr, nullptr, &joliet, TRUE);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PrintAnswered(messages, "importbench");
  if (!imported) {
    std::fprintf(stderr, "importbench: the session was not imported\n");
    doc.DiscardJobs();
    return 1;
  }
  {
    std::ostringstream tree;
    WriteTree(tree, job->GetRoot(), false);
    if (joliet) WriteTree(tree, job->GetRoot(), true);
    const std::string text = tree.str();
    std::string error;
    if (!fileplace::WriteOutput(
            outPath, [&](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
            error)) {
      std::fprintf(stderr, "importbench: %s\n", error.c_str());
      doc.DiscardJobs();
      return 1;
    }
  }
  std::printf("imported in %.2f s, new session at block %lu\n", seconds, static_cast<unsigned long>(job->m_dwSessionStart));
  if (append.empty()) {
    doc.DiscardJobs();
    return 0;
  }

  messages.Clear();
  if (!job->GetRoot()->AddFolderContents(append.c_str(), FSA_ISO | FSA_JOLIET, nullptr)) {
    std::fprintf(stderr, "importbench: cannot read %s\n", append.c_str());
    doc.DiscardJobs();
    return 1;
  }
  for (const UnattendedAnswers::Rename& r : answers.Renames())
    std::printf("importbench: renamed %s to %s\n", r.from.c_str(), r.to.c_str());
  for (const CString& name : answers.Discarded()) std::printf("importbench: left out %s\n", name.c_str());
  DWORD status = 0;
  if (doc.PrepareBuildJobs(BUILD_RECORD, &status) || job->Build(nullptr, 0, work.c_str(), nullptr, 0) != 1) {
    PrintAnswered(messages, "importbench");
    std::fprintf(stderr, "importbench: the new session cannot be built\n");
    doc.DiscardJobs();
    return 1;
  }
  ZEB_TRACKINFO track{};
  job->GetTracks(&track, 1);
  track.pJob = job;
  WRITE_JOB_PARAM param;
  param.copies = 1;
  param.trackCount = 1;
  param.resultBits = 1;
  const int recorded = RunRecorderJob(&param, &track, 1);
  // A source that could not be read whole left blanks in the session: printed, and the run fails.
  bool sourceErrors = PrintReportLog("importbench");
  if (job->TakeSourceReadErrors()) sourceErrors = true;  // after the log is printed: this takes it
  doc.DiscardJobs();
  PrintAnswered(messages, "importbench");
  std::printf("appended: result 0x%lx\n", static_cast<unsigned long>(LastRecorderJobCode()));
  if (sourceErrors) std::printf("importbench: recorded with sources that could not be read whole\n");
  return recorded && !sourceErrors && answers.Discarded().empty() ? 0 : 1;
}
