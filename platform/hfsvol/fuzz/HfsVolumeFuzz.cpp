// Drives the HFS reader from image files: the partition map, mounting, listing every folder it reaches, name
// lookups and the compact copy.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hfsvol.h"

namespace {

// The caller's budget is shared by the whole recursion, so 2000 bounds the entries of all folders
// together, while the loop ends each single folder at index 199.
void ListFolder(short ref, DWORD folder, int depth, int& budget) {
  for (short i = 1; i < 200 && budget > 0; ++i, --budget) {
    BYTE name[32] = {};
    HFS_CATINFO info;
    info.vRefNum = ref;
    info.dirId = folder;
    info.index = i;
    info.name = name;
    if (Q9volGetCatInfo(&info) != 0) return;
    HFS_CATINFO byName;
    byName.vRefNum = ref;
    byName.dirId = folder;
    byName.name = name;
    Q9volGetCatInfo(&byName);
    // The test on the id stops a folder that lists itself; a longer loop of folder ids ends at
    // depth 8 or when the budget runs out.
    if ((info.attributes & kHfsAttrFolder) && depth < 8 && info.dirId != folder)
      ListFolder(ref, info.dirId, depth + 1, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!in) return 0;
  Q9volInit();
  DWORD start = 0;
  HFS_PARTITION_INFO parts[4];
  int count = 4;
  // Without a usable map start stays 0, and the input is then tried as a bare volume.
  if (Q9volGetFilePartitions(in, 0, &count, parts) == 0 && count > 0) start = parts[0].startBlock;
  short ref = 0;
  if (Q9volMountFile(in, start, &ref) == 0) {
    int budget = 2000;
    ListFolder(ref, kHfsRootFolderId, 0, budget);
    ULONGLONG bytes = 0;
    DWORD alloc = 0;
    // Volumes whose copy would take 4 MiB (1 << 22 bytes) or more are listed but not copied.
    if (Q9volGetImageSize(ref, &bytes, FALSE, &alloc) == 0 && bytes < (1u << 22)) {
      if (std::FILE* out = std::tmpfile()) {
        Q9volCopyToFile(ref, &bytes, alloc, out);
        std::fclose(out);
      }
    }
    Q9volUnmount(ref);
  }
  std::fclose(in);
  return 0;
}
