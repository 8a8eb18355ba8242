// isoharness [-J] [-U] [-b BOOT.IMG] SRC_DIR OUT.ISO
// Writes the folder SRC_DIR as a flat ISO 9660 image through the formatter (-J Joliet, -U the UDF bridge,
// -b an El Torito boot image: floppy emulation for 1.2/1.44/2.88 MB images, no emulation otherwise).
// Links are followed (a link to a folder that holds it is not); names are made unique in both trees
// (Joliet without regard to case); folders deeper than 8 levels switch the level check off. Every entry
// renamed or left out is printed; OUT.ISO appears only when complete.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FolderHarness.h"
#include "OutputFile.h"
#include "Utf8.h"

namespace {

using lumvol_harness::FolderHarness;
using lumvol_harness::HarnessNode;

constexpr size_t kMaxJoliet = 64;

std::u16string Folded(std::u16string name) {
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return name;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) AppendUtf8(out, c);
  return out;
}

// The name with the tag (such as "~2") before its extension, the base cut so that the whole stays within
// max units.
template <typename Text>
Text Fitted(const Text& name, const std::string& tag, bool directory, size_t max) {
  size_t dot = directory ? Text::npos : name.rfind(typename Text::value_type('.'));
  if (dot == 0) dot = Text::npos;
  Text base = dot == Text::npos ? name : name.substr(0, dot);
  const Text ext = dot == Text::npos ? Text() : name.substr(dot);
  const Text suffix(tag.begin(), tag.end());
  const size_t room = max > suffix.size() + ext.size() ? max - suffix.size() - ext.size() : 0;
  if (base.size() > room) base.resize(room);
  return base + suffix + ext;
}

struct Walker {
  FolderHarness& h;
  std::vector<std::string> renamed, leftOut;
  std::vector<std::pair<dev_t, ino_t>> ancestors;
  bool deep = false;

  // imagePath: the folder's Joliet path on the image ("" for the root).
  void Add(const std::string& folder, HarnessNode* parent, int depth, const std::string& imagePath) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::set<std::string> isoUsed;
    std::set<std::u16string> jolietUsed;  // folded: Joliet readers compare without regard to case
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      struct stat st;
      if (::stat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
        leftOut.push_back(path + " (not a regular file)");
        continue;
      }
      const bool dir = S_ISDIR(st.st_mode);
      const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
      if (dir && std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
        leftOut.push_back(path + " (link to a folder that holds it)");
        continue;
      }
      const std::string isoFirst = lumvol_harness::MakeIsoName(name, dir);
      std::string iso = isoFirst;
      for (int i = 1; isoUsed.count(iso); ++i) iso = Fitted(isoFirst, "~" + std::to_string(i), dir, 31);
      isoUsed.insert(iso);
      const std::u16string whole = lumvol_harness::Utf8To16(name);
      std::u16string joliet = whole.size() > kMaxJoliet ? Fitted(whole, "", dir, kMaxJoliet) : whole;
      for (int i = 1; jolietUsed.count(Folded(joliet)); ++i)
        joliet = Fitted(whole, "~" + std::to_string(i), dir, kMaxJoliet);
      jolietUsed.insert(Folded(joliet));
      const std::string onImage = imagePath + "\\" + Utf8(joliet);
      if (Utf8(joliet) != name || iso != isoFirst) renamed.push_back(path + " -> ISO 9660 " + iso + " | Joliet " + onImage);
      if (dir) {
        if (depth + 1 > 7) deep = true;
        HarnessNode* node = h.AddDir(parent, iso, joliet);
        ancestors.push_back(id);
        Add(path, node, depth + 1, onImage);
        ancestors.pop_back();
      } else {
        h.AddFile(parent, iso, joliet, path, uint64_t(st.st_size));
      }
    }
  }
};

// Writes the image under a temporary name beside out and renames it when complete.
int WriteImage(FolderHarness& h, const std::string& out) {
  fileplace::OutputFile output(out);
  if (!output.Begin()) return -1;
  int r = h.Write(output.WorkPath());
  if (r == 0 && !output.Commit()) r = -1;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  bool joliet = false, udf = false;
  std::string boot;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!std::strcmp(argv[i], "-J")) joliet = true;
    else if (!std::strcmp(argv[i], "-U")) udf = true;
    else if (!std::strcmp(argv[i], "-b") && i + 1 < argc) boot = argv[++i];
    else break;
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: isoharness [-J] [-U] [-b BOOT.IMG] SRC_DIR OUT.ISO\n");
    return 2;
  }
  std::string src = argv[i];
  while (src.size() > 1 && src.back() == '/') src.pop_back();
  struct stat srcStat;
  if (::stat(src.c_str(), &srcStat) != 0 || !S_ISDIR(srcStat.st_mode)) {
    std::fprintf(stderr, "isoharness: cannot read %s\n", src.c_str());
    return 1;
  }
  FolderHarness h;
  h.Reset(joliet || udf, udf);
  Walker walker{h, {}, {}, {{srcStat.st_dev, srcStat.st_ino}}, false};
  walker.Add(src, nullptr, 0, "");
  if (!boot.empty()) {
    struct stat st {};
    if (stat(boot.c_str(), &st) != 0) {
      std::fprintf(stderr, "isoharness: cannot read %s\n", boot.c_str());
      return 1;
    }
    uint8_t emulation = st.st_size == 1228800 ? 1 : st.st_size == 1474560 ? 2 : st.st_size == 2949120 ? 3 : 0;
    uint16_t sectors = emulation ? 1 : uint16_t(std::min<long long>(0xFFFF, (st.st_size + 511) / 512));
    if (!h.SetBootImage(boot, emulation, sectors, 0)) return 1;
  }
  VOLREC* v = nullptr;
  VIOLATION* list = nullptr;
  IsoFmtGetVolume(&v, &list);
  if (walker.deep) {
    v->checkLevel = 0;  // what OK on the nesting question does
    std::printf("isoharness: folders nested deeper than 8 levels: the level check was switched off\n");
  }
  for (const std::string& entry : walker.renamed) std::printf("isoharness: renamed: %s\n", entry.c_str());
  for (const std::string& entry : walker.leftOut) std::printf("isoharness: left out: %s\n", entry.c_str());
  int layout = IsoFmtLayout();
  if (layout != 0) {
    IsoFmtGetVolume(&v, &list);
    for (VIOLATION* p = list ? list->next : nullptr; p; p = p->next)
      std::fprintf(stderr, "isoharness: violation %u\n", unsigned(p->code));
  }
  int r = WriteImage(h, argv[i + 1]);
  if (r != 0) {
    std::fprintf(stderr, "isoharness: write failed (%d)\n", r);
    return 1;
  }
  return 0;
}
