// isoharness [-J] [-U] [-b BOOT.IMG] SRC_DIR OUT.ISO
// Writes the folder SRC_DIR as a flat ISO 9660 image through the formatter (-J Joliet, -U the UDF bridge,
// -b an El Torito boot image: floppy emulation for 1.2/1.44/2.88 MB images, no emulation otherwise).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "FolderHarness.h"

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
  lumvol_harness::FolderHarness h;
  h.Reset(joliet || udf, udf);
  if (!h.AddFolder(argv[i])) {
    std::fprintf(stderr, "isoharness: cannot read %s\n", argv[i]);
    return 1;
  }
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
  int layout = IsoFmtLayout();
  if (layout != 0) {
    VOLREC* v = nullptr;
    VIOLATION* list = nullptr;
    IsoFmtGetVolume(&v, &list);
    for (VIOLATION* p = list->next; p; p = p->next)
      std::fprintf(stderr, "isoharness: violation %u\n", unsigned(p->code));
  }
  int r = h.Write(argv[i + 1]);
  if (r != 0) {
    std::fprintf(stderr, "isoharness: write failed (%d)\n", r);
    return 1;
  }
  return 0;
}
