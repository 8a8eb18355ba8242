// libFuzzer target: several hostile discs of a spanned set, restored. The input is up to four discs, each
// its info file's text, "\n%%DATA%%\n" and the bytes that every part the info file names holds on that disc,
// separated by "\n%%DISC%%\n". Every file the scan lists is restored with every disc in a drive (a disc
// asked for is taken as put in, three times at most). A restored file is exactly as large as its set
// announces, a refused one leaves nothing, and no restore copies without end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "RestoreWorker.h"
#include "VolumeScan.h"

namespace {

constexpr size_t kMaxDiscs = 4;
constexpr uint64_t kMaxProgressCalls = 100000;  // far above any honest set of the input's size

class QuietUi : public IRestoreUi {
 public:
  bool AskInsertDisc(const std::string&) override { return false; }
  bool AskForDisc(const std::string&) override { return ++asked <= 3; }
  void Message(const std::string&, bool) override {}
  void SystemError(int) override {}
  void Status(const std::string&) override {}
  void Progress(int, unsigned, const std::string&) override {
    if (++progress > kMaxProgressCalls) __builtin_trap();  // the restore copies without end
  }
  void OverallRange(unsigned) override {}
  bool TakeCancel() override { return false; }
  int asked = 0;
  uint64_t progress = 0;
};

std::vector<std::string> Split(const std::string& text, const std::string& mark) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find(mark, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + mark.size();
  }
}

bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 32 || name == "." || name == ".." || name == "out") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = FuzzScratch() + "/restore";
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  std::filesystem::create_directories(base + "/out", ec);
  std::vector<std::string> discs = Split(std::string(reinterpret_cast<const char*>(data), size), "\n%%DISC%%\n");
  if (discs.size() > kMaxDiscs) discs.resize(kMaxDiscs);
  std::vector<std::string> roots;
  for (size_t n = 0; n < discs.size(); ++n) {
    const std::vector<std::string> halves = Split(discs[n], "\n%%DATA%%\n");
    const std::string& info = halves[0];
    const std::string bytes = halves.size() > 1 ? halves[1] : std::string();
    const LayerlapInfo parsed = ParseLayerlapInfo(info);
    // The disc's folder stands for its mount point, named by its label as the scan reads it.
    std::string root =
        base + "/" + (PlainName(parsed.volumeLabel) ? parsed.volumeLabel : "DISC_" + std::to_string(n + 1));
    if (!std::filesystem::create_directory(root, ec)) continue;
    WriteBytes(root + "/" + kLayerlapInfoName, info);
    for (const LayerlapChunkInfo& chunk : parsed.chunks) {
      std::vector<std::string> folders;
      // A part the scan refuses needs no file.
      if (CheckLayerlapChunk(chunk) || !SplitLayerlapPath(chunk.cdPath, folders)) continue;
      std::string folder = root;
      for (const std::string& f : folders) std::filesystem::create_directory(folder += "/" + f, ec);
      WriteBytes(folder + "/" + chunk.cdFile, bytes);
    }
    roots.push_back(root);
  }

  CSplitFileCatalog catalog;
  RestoreContext context;
  context.catalog = &catalog;
  context.lister = [&roots] { return FolderVolumes(roots); };
  ScanVolumes(catalog, context.lister);
  int n = 0;
  for (const CSplitFileEntry& entry : catalog.ShownEntries()) {
    if (++n > 4) break;
    QuietUi ui;
    context.ui = &ui;
    const std::string destination = base + "/out/file" + std::to_string(n);
    const int result = RunRestore(entry, destination, context);
    struct stat st {};
    const bool there = ::lstat(destination.c_str(), &st) == 0;
    if (result == 0 && (!there || uint64_t(st.st_size) != entry.size)) __builtin_trap();
    if (result != 0 && there) __builtin_trap();
    ::unlink(destination.c_str());
  }
  std::filesystem::remove_all(base, ec);
  return 0;
}
