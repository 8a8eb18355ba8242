// proposalbench [COUNT...]: adds a folder of COUNT files whose names break the MS-DOS names (long names, each
// coming out as the same 8+3 name) to a data-disc tree linked into the formatter, answering the first Conflict
// question with Change and "Apply to all" as a user does, and a folder of COUNT valid 8+3 names beside it for
// comparison. Prints both times and their ratio for each count (default 10,000 and 100,000); the exit code is 1
// when the renamed files are not all in the tree under names of their own, or more than one question was asked.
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
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "FsEntry.h"
#include "MessageService.h"
#include "NameConflicts.h"
#include "NameRules.h"
#include "TextConvert.h"
#include "support/RunFolder.h"
#include "lumvol.h"

namespace {

bool MakeFolder(const std::string& folder, size_t count, const char* pattern) {
  if (::mkdir(folder.c_str(), 0700) != 0) return false;
  char name[64];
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

// Adds the folder into a fresh tree as a drop does: one batch, the remembered answer reset at its start.
Added AddFolder(const std::string& parent, const std::string& name) {
  FsFindData find;
  Added result;
  if (!FsFindDataFromPath(parent + "/" + name, find)) return result;
  auto* root = new CFsDirEntry(nullptr, nullptr, nullptr);
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  const auto start = std::chrono::steady_clock::now();
  WORD status = 0;
  root->AddFromSource(&find, parent.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr, TRUE,
                      nullptr);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const CFsDirEntry* folder = root->GetFirstSubdir()) {
    std::set<CString> iso, joliet;
    for (const CFsFileEntry* f : folder->GetFiles()) {
      iso.insert(UpperAnsi(f->GetIsoName()));
      joliet.insert(UpperAnsi(f->GetJolietName()));
    }
    result.files = folder->GetFiles().size();
    result.uniqueIsoNames = iso.size();
    result.uniqueJolietNames = joliet.size();
  }
  delete root;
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
  IsoFmtInit(2048, 1);

  int result = 0;
  for (const size_t count : counts) {
    const std::string top = runFolder.Path() + "/" + std::to_string(count);
    if (::mkdir(top.c_str(), 0700) != 0 || !MakeFolder(top + "/valid", count, "f%07zu.txt") ||
        !MakeFolder(top + "/renamed", count, "long file name %07zu.txt")) {
      std::fprintf(stderr, "proposalbench: cannot make the files of %zu\n", count);
      return 1;
    }
    questions = 0;
    const Added valid = AddFolder(top, "valid");
    const size_t validQuestions = questions;
    questions = 0;
    const Added renamed = AddFolder(top, "renamed");
    std::printf("%zu files: valid names %.3f s, names changed %.3f s (%.2f x), questions %zu\n", count,
                valid.seconds, renamed.seconds, valid.seconds > 0 ? renamed.seconds / valid.seconds : 0.0,
                questions);
    if (valid.files != count || validQuestions != 0 || renamed.files != count || renamed.uniqueIsoNames != count ||
        renamed.uniqueJolietNames != count || questions != 1) {
      std::printf("  FAILED: %zu valid files (%zu questions), %zu renamed files with %zu ISO 9660 and %zu Joliet "
                  "names\n",
                  valid.files, validQuestions, renamed.files, renamed.uniqueIsoNames, renamed.uniqueJolietNames);
      result = 1;
    }
  }
  SetConflictPromptHandler(nullptr);
  IsoFmtReset();
  return result;
}
