// Spanned-set restore benchmark and tool.
//   restorebench TARGET DIR...
// Each DIR stands for one mounted disc of a set (its files, the folder named by the disc's label). The
// discs' ordinary files are copied into TARGET by their paths on the disc; every split file that layerlap's
// scan finds is joined by its restore worker as the window's restore request does: the record looked up
// again, the name the Save As dialog proposes (the name the info file records, which can differ from the
// part's name on the disc) in the file's folder below TARGET, the checks of that destination, then the
// worker. Disc questions get the answer OK gives (the folders are all there) and every message is printed;
// the exit code is 1 when a file could not be copied or joined.
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "LayerlapInfoFile.h"
#include "ResStrings.h"
#include "RestoreRequest.h"
#include "RestoreWorker.h"

namespace {

class BenchUi : public IRestoreUi {
 public:
  bool AskInsertDisc(const std::string& text) override {
    std::printf("restorebench: cannot read the disc (cancelled): %s\n", text.c_str());
    return false;
  }
  bool AskForDisc(const std::string& label) override {
    std::printf("restorebench: asked for disc %s, answered OK\n", label.c_str());
    return ++asked < 200;  // a disc that never comes ends the run
  }
  void Message(const std::string& text, bool) override { std::printf("restorebench: %s\n", text.c_str()); }
  void SystemError(int error) override { std::printf("restorebench: error: %s\n", std::strerror(error)); }
  void Status(const std::string&) override {}
  void Progress(int, unsigned, const std::string&) override {}
  void OverallRange(unsigned) override {}
  bool TakeCancel() override { return false; }
  int asked = 0;
};

// The names the set puts into every disc's root beside the files.
bool IsSetFile(const std::string& name) {
  static const std::set<std::string> names = {kLayerlapInfoName, kLayerlapProgramName, "AUTORUN.INF",
                                              "Autorun.inf", kLayerlapLayoutName, kLayerlapSkinName};
  return names.count(name) != 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
  return CopyFileChunk(from, to, -1, 0, ChunkProgress()).ok;
}

// Copies the regular files below folder (no links followed) into target, leaving out the set's own files
// in the root and the parts of split files; counts and bytes added.
bool CopyPlainFiles(const std::string& disc, const std::string& rel, const std::string& target,
                    const std::set<std::string>& parts, int& files, uint64_t& bytes) {
  const std::string folder = rel.empty() ? disc : disc + "/" + rel;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  bool ok = true;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const std::string relPath = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ::mkdir((target + "/" + relPath).c_str(), 0755);
      ok = CopyPlainFiles(disc, relPath, target, parts, files, bytes) && ok;
    } else if (S_ISREG(st.st_mode) && !(rel.empty() && IsSetFile(name)) && !parts.count(relPath)) {
      if (!CopyFile(path, target + "/" + relPath)) {
        std::fprintf(stderr, "restorebench: cannot copy %s\n", path.c_str());
        ok = false;
      }
      ++files;
      bytes += uint64_t(st.st_size);
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: restorebench TARGET DIR...\n");
    return 2;
  }
  SetResourceLanguage("en");
  const std::string target = argv[1];
  ::mkdir(target.c_str(), 0755);
  std::vector<std::string> dirs;
  for (int i = 2; i < argc; ++i) {
    std::string d = argv[i];
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    dirs.push_back(d);
  }
  const auto start = std::chrono::steady_clock::now();
  CSplitFileCatalog catalog;
  BenchUi ui;
  RestoreContext context;
  context.catalog = &catalog;
  context.lister = [&dirs] { return FolderVolumes(dirs); };
  context.ui = &ui;
  std::vector<std::string> refused;
  ScanVolumes(catalog, context.lister, &refused);
  for (const std::string& why : refused) std::printf("restorebench: left out a part: %s\n", why.c_str());

  bool ok = refused.empty();
  int files = 0;
  uint64_t bytes = 0;
  for (const std::string& disc : dirs) {
    LayerlapInfo info;
    std::set<std::string> parts;
    if (ReadVolumeInfo(disc, info))
      for (const LayerlapChunkInfo& c : info.chunks) {
        std::vector<std::string> folders;
        if (!SplitLayerlapPath(c.cdPath, folders)) continue;
        std::string rel;
        for (const std::string& f : folders) rel += f + "/";
        parts.insert(rel + c.cdFile);
      }
    ok = CopyPlainFiles(disc, std::string(), target, parts, files, bytes) && ok;
  }
  int joined = 0;
  for (const CSplitFileEntry& selected : catalog.ShownEntries()) {
    // The window's request: the record looked up again, and the Save As dialog answered in the file's
    // folder below TARGET with the name it proposes.
    const CSplitFileEntry record = LookUpSelectedRecord(catalog, selected);
    if (record.marker != kRecordMarker) {
      std::fprintf(stderr, "restorebench: %s is no longer on the discs\n", selected.fileName.c_str());
      ok = false;
      continue;
    }
    const std::string proposed = ProposedRestoreName(record);
    std::vector<std::string> folders;
    SplitLayerlapPath(record.cdPath, folders);
    std::string destination = target;
    for (const std::string& f : folders) {
      destination += "/" + f;
      ::mkdir(destination.c_str(), 0755);
    }
    const size_t separator = proposed.find_last_of('/');
    destination += "/" + (separator == std::string::npos ? proposed : proposed.substr(separator + 1));
    const std::string refusal = RefuseRestoreTarget(record, destination);
    if (!refusal.empty()) {
      std::printf("restorebench: %s: %s\n", record.fileName.c_str(), refusal.c_str());
      ok = false;
      continue;
    }
    const int result = RunRestore(record, destination, context);
    if (result != 0) {
      std::fprintf(stderr, "restorebench: %s was not restored (%d)\n", destination.c_str(), result);
      ok = false;
      continue;
    }
    ++joined;
    bytes += record.size;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu discs: %d files copied, %d split files joined, %.1f MB in %.2f s, %.1f MB/s\n", dirs.size(), files,
              joined, double(bytes) / 1e6, seconds, seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0);
  return ok ? 0 : 1;
}
