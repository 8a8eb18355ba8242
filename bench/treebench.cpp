// treebench [--reverse] SRC_DIR: adds a folder to a data-disc tree linked into the formatter and prints files
// per second, bytes per entry and the times of the layout and of the teardown (deleting the tree). With
// --reverse every folder's file list is sorted by name backwards first, as a click on the editor's name
// column does, so that the files leave in another order than they were linked in. Prompts get the answer
// OK gives; every entry renamed or left out is printed, and the exit code is 1 when a regular file of SRC_DIR
// is not in the tree.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "FsEntry.h"
#include "FsSort.h"
#include "MessageService.h"
#include "support/ScopedRunFolder.h"
#include "SourceCheck.h"
#include "UnattendedAnswers.h"
#include "lumvol.h"

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

void SortBackwards(CFsDirEntry* d) {
  d->SortFiles(FALSE, FSCOL_NAME, FALSE);
  for (CFsDirEntry* s = d->GetFirstSubdir(); s; s = s->GetNextSibling()) SortBackwards(s);
}

size_t CountFiles(const CFsDirEntry* d, size_t& folders) {
  size_t n = d->GetFiles().size();
  for (const CFsDirEntry* s = d->GetFirstSubdir(); s; s = s->GetNextSibling()) {
    ++folders;
    n += CountFiles(s, folders);
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const bool reverse = argc == 3 && std::string(argv[1]) == "--reverse";
  if (argc != 2 && !reverse) {
    std::fprintf(stderr, "usage: treebench [--reverse] SRC_DIR\n");
    return 2;
  }
  static ScopedRunFolder runFolder("treebench");  // outlives the settings, which save themselves at exit
  AppSettingKeys();
  GetAppSettings().m_isoNames = 4;  // long names: few names need a prompt
  ScopedScriptedMessages messages;
  UnattendedAnswers answers;
  IsoFmtInit(2048, 1);
  CString path = argv[argc - 1];
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  CString folder = slash == CString::npos ? CString(".") : path.substr(0, slash == 0 ? 1 : slash);
  FsFindData find;
  if (!FsFindDataFromPath(path, find)) {
    std::fprintf(stderr, "treebench: cannot read %s\n", path.c_str());
    return 1;
  }

  const size_t heapBefore = HeapInUse();
  auto* root = new CFsDirEntry(nullptr, nullptr, nullptr);
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  const auto start = std::chrono::steady_clock::now();
  WORD status = 0;
  root->AddFromSource(&find, folder.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr, TRUE,
                      nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t heapAfter = HeapInUse();

  size_t folders = 0;
  const size_t files = CountFiles(root, folders);
  const size_t entries = files + folders;
  std::printf("entries: %zu files, %zu folders in %.3f s\n", files, folders, seconds);
  std::printf("files per second: %.0f\n", seconds > 0 ? double(files) / seconds : 0.0);
  std::printf("bytes per entry: %.0f (formatter and tree)\n",
              entries ? double(heapAfter - heapBefore) / double(entries) : 0.0);
  const auto layoutStart = std::chrono::steady_clock::now();
  int layout = IsoFmtLayout();
  std::printf("layout: %s in %.3f s\n", layout == 0 ? "ok" : "failed",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - layoutStart).count());
  const int result = PrintSourceCheck("treebench", CheckSourcesOnImage(path, root, true), answers);
  if (reverse) SortBackwards(root);
  const auto teardownStart = std::chrono::steady_clock::now();
  delete root;
  std::printf("teardown: %.3f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - teardownStart).count());
  IsoFmtReset();
  return layout == 0 ? result : 1;
}
