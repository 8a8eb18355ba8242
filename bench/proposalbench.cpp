// proposalbench [COUNT...]: drops folders of COUNT files onto the root of a new data-disc job, as the window
// hands a drop to the job: one of valid 8+3 names, one of names that break the MS-DOS names (each coming out
// as the same 8+3 name) and one of names past Joliet's 64 characters as well (each cut to the same Joliet
// name). The first Conflict question is answered with Change and "Apply to all" as a user does. Prints the
// times for each count (default 10,000 and 100,000) and each renamed folder's time against the valid one's;
// the exit code is 1 when the renamed files are not all in the tree under names of their own, or more than
// one question was asked.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AddSources.h"
#include "CCDJobFSys.h"
#include "DragInfo.h"
#include "DropPayload.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "FsEntry.h"
#include "MessageService.h"
#include "NameConflicts.h"
#include "NameRules.h"
#include "ProjectTypes.h"
#include "TessaroDoc.h"
#include "TextConvert.h"
#include "support/ScopedRunFolder.h"
#include "lumvol.h"

namespace {

// A drop target that is neither a folder of the editor nor its list: the disc's root.
constexpr LPARAM kDropOnRoot = 1;

// Names past Joliet's 64 characters: each gets a Joliet name of its own as well.
constexpr const char* kLongPattern = "a long file name that runs on past the sixty-four characters of Joliet %07zu.txt";

bool MakeFolder(const std::string& folder, size_t count, const char* pattern) {
  if (::mkdir(folder.c_str(), 0700) != 0) return false;
  char name[256];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, pattern, i);
    const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

struct Added {
  double seconds = 0;
  size_t files = 0;
  size_t uniqueIsoNames = 0;
  size_t uniqueJolietNames = 0;
};

// Drops the folder onto the root of a new data-disc job, as the window hands a drop to it.
Added AddFolder(const std::string& parent, const std::string& name) {
  Added result;
  CTessaroDoc doc;
  auto* job = static_cast<CCDJobFSys*>(
      CreateJob(FindProjectType("ISO9660"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW));
  CDragInfo drag;
  if (!job || !BuildFileDropPayload({CString(parent + "/" + name)}, drag)) return result;
  const auto start = std::chrono::steady_clock::now();
  job->DragDrop(&drag, 0, 0, 0, kDropOnRoot);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const CFsDirEntry* folder = job->GetRoot()->GetFirstSubdir()) {
    std::set<CString> iso, joliet;
    for (const CFsFileEntry* f : folder->GetFiles()) {
      iso.insert(UpperAnsi(f->GetIsoName()));
      joliet.insert(UpperAnsi(f->GetJolietName()));
    }
    result.files = folder->GetFiles().size();
    result.uniqueIsoNames = iso.size();
    result.uniqueJolietNames = joliet.size();
  }
  doc.DiscardJobs();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> counts;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(argv[i], &end, 10);
    if (!end || *end || n == 0 || n > 10000000) {
      std::fprintf(stderr, "usage: proposalbench [COUNT...]\n");
      return 2;
    }
    counts.push_back(size_t(n));
  }
  if (counts.empty()) counts = {10000, 100000};

  static ScopedRunFolder runFolder("proposalbench");  // outlives the settings, which save themselves at exit
  if (runFolder.Path().empty()) {
    std::fprintf(stderr, "proposalbench: no folder for the run\n");
    return 1;
  }
  AppSettingKeys();
  GetAppSettings().m_isoNames = NAMES_MSDOS;
  ScopedScriptedMessages messages;
  size_t questions = 0;
  // The Conflict dialog, answered as a user answers the first question of a batch: Change, for all.
  SetConflictPromptHandler([&questions](CString& name, WORD status, BOOL joliet, CFsEntry* clash, BOOL isFolder,
                                        int* applyAll, int remembered) {
    auto dialog = [&questions](ConflictDlgData& d) {
      ++questions;
      d.applyAll = TRUE;
      return int(CONFLICT_CHANGE);
    };
    return ConflictPromptWith(dialog, name, status, joliet, clash, isFolder, applyAll, remembered);
  });
  GetAppState().startingUp = false;
  RegisterFSysJobMaker();

  int result = 0;
  for (const size_t count : counts) {
    const std::string top = runFolder.Path() + "/" + std::to_string(count);
    if (::mkdir(top.c_str(), 0700) != 0 || !MakeFolder(top + "/valid", count, "f%07zu.txt") ||
        !MakeFolder(top + "/renamed", count, "long file name %07zu.txt") ||
        !MakeFolder(top + "/long", count, kLongPattern)) {
      std::fprintf(stderr, "proposalbench: cannot make the files of %zu\n", count);
      return 1;
    }
    questions = 0;
    const Added valid = AddFolder(top, "valid");
    const size_t validQuestions = questions;
    const auto renamedRun = [&](const char* folder, const char* what) {
      questions = 0;
      const Added renamed = AddFolder(top, folder);
      std::printf("  %s %.3f s (%.2f x), questions %zu\n", what, renamed.seconds,
                  valid.seconds > 0 ? renamed.seconds / valid.seconds : 0.0, questions);
      if (renamed.files != count || renamed.uniqueIsoNames != count || renamed.uniqueJolietNames != count ||
          questions != 1) {
        std::printf("  FAILED: %zu files with %zu ISO 9660 and %zu Joliet names\n", renamed.files,
                    renamed.uniqueIsoNames, renamed.uniqueJolietNames);
        result = 1;
      }
    };
    std::printf("%zu files: valid names %.3f s\n", count, valid.seconds);
    if (valid.files != count || validQuestions != 0) {
      std::printf("  FAILED: %zu valid files (%zu questions)\n", valid.files, validQuestions);
      result = 1;
    }
    renamedRun("renamed", "names changed for the MS-DOS level");
    renamedRun("long", "names changed for Joliet too");
  }
  SetConflictPromptHandler(nullptr);
  return result;
}
