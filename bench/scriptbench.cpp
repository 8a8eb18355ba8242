// scriptbench SRC_DIR OUT_DIR: a data project made from the folder is saved as OUT_DIR/a.CPJ, read back into a
// new tree and volume, and saved again as OUT_DIR/b.CPJ; prints entries per second of each step and whether
// the two sections are the same. Prompts get the answer OK gives; every entry renamed or left out is
// printed, and the exit code is 1 when a regular file of SRC_DIR is not in the tree.
// scriptbench PROJECT.CPJ OUT_DIR: the project is opened through the document as File Open does, saved as
// OUT_DIR/a.CPJ, a.CPJ opened and saved as OUT_DIR/b.CPJ; prints the time of each step and whether the
// two files are the same.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "FsEntry.h"
#include "IsoScript.h"
#include "MessageService.h"
#include "OutputFile.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "support/ScopedRunFolder.h"
#include "SourceCheck.h"
#include "TessaroDoc.h"
#include "UnattendedAnswers.h"
#include "lumvol.h"

namespace {

size_t CountEntries(const CFsDirEntry* d) {
  size_t n = d->GetFiles().size();
  for (const CFsDirEntry* s = d->GetFirstSubdir(); s; s = s->GetNextSibling()) n += 1 + CountEntries(s);
  return n;
}

// A project written here, read back as a regular file only (what stands at its name now may be anything).
std::string ReadAll(const std::string& path) {
  std::string text;
  if (ReadRegularFile(path.c_str(), size_t(1) << 31, text) != RegularFileStatus::kOk) text.clear();
  return text;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char* step, size_t entries, double seconds) {
  std::printf("%-6s %zu entries in %.3f s: %.0f entries/s\n", step, entries, seconds,
              seconds > 0 ? double(entries) / seconds : 0.0);
}

bool IsFolder(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The project file with the job's section, written whole through the one writer of outputs.
bool SaveProject(const std::string& path, CIsoScriptJob& job) {
  std::string error;
  const bool saved = fileplace::WriteOutput(
      path,
      [&](std::FILE* file) {
        return std::fputs("[Tessaro Project]\n", file) >= 0 && WriteIsoScriptSection(file, job, path);
      },
      error);
  if (!saved) std::fprintf(stderr, "scriptbench: %s\n", error.c_str());
  return saved;
}

void PrintAnswered(const ScriptedMessageService& messages) {
  for (const MessageRequest& shown : messages.Shown())
    std::printf("scriptbench: answered with the default button: %s\n", shown.text.c_str());
}

// The project through the document: open, save as a.CPJ, open a.CPJ, save as b.CPJ.
int ProjectRoundTrip(const std::string& project, const std::string& a, const std::string& b) {
  GetAppState().startingUp = false;
  ScopedScriptedMessages messages;
  UnattendedAnswers answers;
  RegisterFSysJobMaker();
  CTessaroDoc doc;
  struct Step {
    const char* name;
    const std::string* path;
    bool open;
  };
  const Step steps[] = {{"open", &project, true}, {"save", &a, false}, {"open", &a, true}, {"save", &b, false}};
  for (const Step& step : steps) {
    const auto start = std::chrono::steady_clock::now();
    const BOOL ok = step.open ? doc.OnOpenDocument(step.path->c_str()) : doc.OnSaveDocument(step.path->c_str());
    std::printf("%-6s %s in %.3f s\n", step.name, step.path->c_str(), Seconds(start));
    if (!ok) {
      PrintAnswered(messages);
      std::fprintf(stderr, "scriptbench: cannot %s %s\n", step.name, step.path->c_str());
      return 1;
    }
  }
  PrintAnswered(messages);
  const SourceTreeCheck none;
  int result = PrintSourceCheck("scriptbench", none, answers);
  // A box during the round trip reports a problem (entries that could not be loaded, say): the run fails.
  if (!messages.Shown().empty()) {
    std::fprintf(stderr, "scriptbench: the round trip reported problems (see the answered boxes)\n");
    result = 1;
  }
  const bool same = ReadAll(a) == ReadAll(b);
  std::printf("projects %s\n", same ? "identical" : "DIFFER");
  return same ? result : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scriptbench SRC_DIR OUT_DIR\n       scriptbench PROJECT.CPJ OUT_DIR\n");
    return 2;
  }
  static ScopedRunFolder config("scriptbench-config", argv[2]);
  if (!config.Use()) {
    std::fprintf(stderr, "scriptbench: cannot use %s\n", argv[2]);
    return 1;
  }
  SetResourceLanguage("en");
  AppSettingKeys();
  const std::string a = std::string(argv[2]) + "/a.CPJ", b = std::string(argv[2]) + "/b.CPJ";
  if (!IsFolder(argv[1])) return ProjectRoundTrip(argv[1], a, b);
  GetAppSettings().m_isoNames = 4;  // long names: few names need a prompt
  ScopedScriptedMessages messages;
  UnattendedAnswers answers;
  CString path = argv[1];
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const CString folder = slash == CString::npos ? CString(".") : path.substr(0, slash == 0 ? 1 : slash);
  FsFindData find;
  if (!FsFindDataFromPath(path, find)) {
    std::fprintf(stderr, "scriptbench: cannot read %s\n", path.c_str());
    return 1;
  }

  IsoFmtInit(2048, 1);
  CIsoScriptJob job;
  job.m_root = new CFsDirEntry(nullptr, nullptr, nullptr);
  job.m_root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  auto start = std::chrono::steady_clock::now();
  job.m_root->AddFromSource(&find, folder.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr, TRUE,
                            nullptr);
  const size_t entries = CountEntries(job.m_root);
  Report("add", entries, Seconds(start));
  const int check = PrintSourceCheck("scriptbench", CheckSourcesOnImage(path, job.m_root, true), answers);
  if (entries == 0) {
    std::fprintf(stderr, "scriptbench: nothing could be added from %s\n", path.c_str());
    return 1;
  }

  start = std::chrono::steady_clock::now();
  if (!SaveProject(a, job)) return 1;
  Report("save", entries, Seconds(start));

  delete job.m_root;
  IsoFmtReset();
  IsoFmtInit(2048, 1);
  job.m_root = new CFsDirEntry(nullptr, nullptr, nullptr);
  start = std::chrono::steady_clock::now();
  if (!LoadIsoScript(a.c_str(), job)) return 1;
  const size_t loaded = CountEntries(job.m_root);
  Report("load", loaded, Seconds(start));

  start = std::chrono::steady_clock::now();
  if (!SaveProject(b, job)) return 1;
  Report("save", loaded, Seconds(start));
  const bool same = ReadAll(a) == ReadAll(b);
  std::printf("sections %s\n", same ? "identical" : "DIFFER");
  PrintAnswered(messages);
  delete job.m_root;
  IsoFmtReset();
  return same ? check : 1;
}
